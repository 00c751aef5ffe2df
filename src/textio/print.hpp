// Print statements: one PrintItem per item, each an Int16, a Real or a
// string, followed by nothing, a zone or a line end.
//
//   PrintItem(PrintValue::Text("DISTANCE:"), Separator::kNothing);
//   PrintItem(PrintValue::Number(Real{3.494035f}), Separator::kLineEnd);
// prints "DISTANCE: 3.494035 " and a line end on the console.
#pragma once

#include <string_view>

#include "textio/arithmetic.hpp"

namespace pepchain::textio {

enum class ItemKind { kInt16 = 2, kString = 3, kReal = 4 };
enum class Separator { kZone = 0, kNothing = 1, kLineEnd = 2 };

struct PrintValue {
  ItemKind kind = ItemKind::kString;
  Int16 int16 = 0;
  Real real = 0;
  std::string_view text;

  static PrintValue Number(Int16 v) { return {ItemKind::kInt16, v, 0, {}}; }
  static PrintValue Number(Real v) { return {ItemKind::kReal, 0, v, {}}; }
  static PrintValue Text(std::string_view s) { return {ItemKind::kString, 0, 0, s}; }
};

// Prints one item on the statement's target, then applies its separator; a
// line end also ends the statement. With a format in force the item goes to
// the field engine instead, with no fit check and no trailing blank.
void PrintItem(const PrintValue& item, Separator separator);

}  // namespace pepchain::textio
