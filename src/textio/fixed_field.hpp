// Fixed-field formatting: a formatted print statement lays its items into the
// fields of a format text ("####.###", "ATOM    ### \ \") and copies the
// literal characters around them.
//
// A format is a template. "#" runs, with an optional point and "#" after it,
// are numeric fields; a backslash, blanks and a second backslash are a string
// field; every other character is a literal, copied to the statement's target
// when the scan passes it. Each item fills the next field; an item beyond the
// last field starts the format again from its first character.
//
//   SetPrintFormat("  GLY   ###    ");
//   PrintItem(PrintValue::Number(Real{2.0f}), Separator::kNothing);
// writes "  GLY     2    " (the four trailing blanks included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/number_text.hpp"
#include "textio/output_target.hpp"
#include "textio/print_value.hpp"

namespace pepchain::textio {

// One field of a format.
struct FieldSpec {
  enum class Kind { kNumeric, kString };
  Kind kind = Kind::kNumeric;
  int intPositions = 0;   // numeric: "#" before the point (0 for ".##")
  bool hasPoint = false;  // numeric
  int decimals = 0;       // numeric: "#" after the point, 0 without a point
  std::size_t width = 0;  // string: 2 plus the blanks between the backslashes

  // The characters the field occupies in the format: 3 for "###", 8 for
  // "####.###", 3 for "\ \".
  std::size_t Width() const {
    if (kind == Kind::kString) return width;
    return static_cast<std::size_t>(intPositions) + (hasPoint ? 1 + decimals : 0);
  }
};

// One field of a format text and the characters it occupies there:
// "ATOM    ### \ \" has a numeric field at [8, 11) and a string field at
// [12, 15).
struct FieldPlace {
  std::size_t start = 0;
  std::size_t end = 0;
  FieldSpec field;
};

// The fields of a format text in the order the scan meets them, up to and
// including a numeric field too wide to use, if there is one.
std::vector<FieldPlace> FieldsOf(std::string_view formatText);

// The format state of the formatted statement in progress. There is one, and
// SetPrintFormat replaces it whole, so nothing of an earlier statement (a
// field left pending by a statement with fewer items than fields) survives.
struct PrintFormat {
  std::string copy;                  // the format text, a private copy
  std::string_view text;             // views `copy`
  std::size_t remaining = 0;         // characters of `text` not yet consumed
  std::optional<FieldSpec> pending;  // the field the next item fills
  bool fieldSeen = false;            // the current pass has reached a field

  std::size_t Position() const { return text.size() - remaining; }
};

// Puts `formatText` in force for the current statement: takes a private copy,
// sets
// the scan to its start with no field pending, and marks the statement
// formatted (EndStatement takes it out of force). Writes nothing.
void SetPrintFormat(std::string_view formatText);

// Scans `format` from its position: writes each literal to `target` as it
// passes and stops after the next field, which becomes pending, or at the end
// of the text, leaving nothing pending. "ab##.#c" from the start writes "ab"
// and leaves a field of 2 positions and 1 decimal pending with 1 character
// remaining. A numeric field of more than 24 positions raises error 5 once
// the literals before it are written.
void ScanToNextField(PrintFormat& format, OutputTarget& target);

// Fills the next field with an item (PrintItem calls it while a format is in
// force), writing the literals before the field and those after it up to the
// next field or the end of the format. Errors: 5 for an empty format or one
// without a field, 13 for an item of the wrong kind for its field.
void PrintFormattedItem(const PrintValue& item);

// The text of one numeric field, held in place. The widest is the overflow
// mark with an exponential form in a field of 24 positions: 31 characters.
// It starts as blanks, so that the blanks before a number need no writing.
struct FieldText {
  char text[32] = "                               ";
  int length = 0;

  std::string_view View() const { return {text, static_cast<std::size_t>(length)}; }
};

// The text of a numeric field for an Int16 or Real: right-aligned, rounded
// half away from zero at the field's last place, exactly the field's width
// when it fits and marked with a leading "%" when not.
//   Real 2.0625 in "####.###" -> "   2.063"; Int16 1000 in "###" -> "%1000";
//   Real 1e8 in "####.###" -> "% 100.000E+06".
// A string item raises error 13.
FieldText FormatNumericField(const PrintValue& value, const FieldSpec& field);

namespace detail {

// The text of LayFittingNumber from the field's end backwards: the decimals,
// the point, the integer digits or a "0" where there is room for one, the
// sign. In the narrowest type that holds the units, as a field's units mostly
// fit 32 bits, where the divisions by 100 are shorter; kDecimals is the
// field's count of decimals when it is known here, -1 otherwise.
template <typename Unsigned, int kDecimals>
void LayFieldDigits(char* p, const FieldSpec& field, bool negative, bool zeroBeforePoint,
                    Unsigned v) {
  if (kDecimals >= 0 || field.hasPoint) {
    int n = kDecimals >= 0 ? kDecimals : field.decimals;
    for (; n >= 2; n -= 2) v = PutDigitPairBefore(p, v);
    if (n == 1) {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    *--p = '.';
  }
  // v is now the whole part.
  if (v == 0) {
    if (zeroBeforePoint) *--p = '0';
  } else {
    p = PutIntegerDigitsBefore(p, v);
  }
  if (negative) *--p = '-';
}

}  // namespace detail

// Lays out a number that fits its numeric field, given its sign and its
// magnitude already rounded at the field's last place, as a whole number of
// that place's units: the text of FormatNumericField without the blanks it
// starts with, right-aligned in the field's width at `out`. The caller
// provides those blanks. Returns false, writing nothing, when the number
// needs more positions than the field has.
//   "####.###", negative, 12346 -> " -12.346"; "###", 1000 -> false.
// The caller guarantees a field of at most 18 decimals.
inline bool LayFittingNumber(char* out, const FieldSpec& field, bool negative,
                             std::uint64_t units) {
  const int decimals = field.hasPoint ? field.decimals : 0;
  // The integer digits may take the positions the sign leaves: the whole part
  // fits below 10^free, so the units below 10^(free + decimals); 20 digits
  // hold any 64-bit number.
  const int free = field.intPositions - (negative ? 1 : 0);
  if (free < 0) return false;
  const int digits = free + decimals;
  if (digits < 20 && units >= PowerOfTenInteger(digits)) return false;
  char* const end = out + field.Width();
  if (units > UINT32_MAX) {
    detail::LayFieldDigits<std::uint64_t, -1>(end, field, negative, free > 0, units);
  } else if (field.hasPoint && field.decimals == 3) {  // the coordinates' "####.###"
    detail::LayFieldDigits<std::uint32_t, 3>(end, field, negative, free > 0,
                                             static_cast<std::uint32_t>(units));
  } else {
    detail::LayFieldDigits<std::uint32_t, -1>(end, field, negative, free > 0,
                                              static_cast<std::uint32_t>(units));
  }
  return true;
}

// The text of a string field: left-aligned and padded with blanks, or cut to
// the field's width. "NA" in "\ \" -> "NA "; "ABCDE" -> "ABC".
std::string FormatStringField(std::string_view text, const FieldSpec& field);

}  // namespace pepchain::textio
