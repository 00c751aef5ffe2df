// Fixed-field formatting: a formatted print statement lays its items into the
// fields of a format text ("####.###", "ATOM    ### \ \") and copies the
// literal characters around them.
#pragma once

#include <string>
#include <string_view>

#include "textio/print.hpp"

namespace pepchain::textio {

// One field of a format.
struct FieldSpec {
  enum class Kind { kNumeric, kString };
  Kind kind = Kind::kNumeric;
  int intPositions = 0;  // "#" before the point
  bool hasPoint = false;
  int decimals = 0;  // "#" after the point
  int width = 0;     // string fields: 2 plus the blanks between the backslashes
};

// Puts a format in force for the current statement. Writes nothing.
void SetPrintFormat(std::string_view formatText);

// Fills the next field with an item (PrintItem calls it while a format is in
// force), writing the literals before and after the field.
void PrintFormattedItem(const PrintValue& item);

// The text of one field: FormatNumericField(Real 2.0625, "####.###") -> "   2.063".
std::string FormatNumericField(const PrintValue& value, const FieldSpec& spec);
std::string FormatStringField(std::string_view text, const FieldSpec& spec);

}  // namespace pepchain::textio
