// Print statements: one PrintItem per item, each an Int16, a Real or a
// string, followed by nothing, a zone or a line end.
//
//   PrintItem(PrintValue::Text("DISTANCE:"), Separator::kNothing);
//   PrintItem(PrintValue::Number(Real{3.494035f}), Separator::kLineEnd);
// prints "DISTANCE: 3.494035 " and a line end on the console.
//
// Print sits over fixed-field formatting (fixed_field.hpp): with a format in
// force, an item is laid into the format's next field there.
#pragma once

#include "textio/print_value.hpp"

namespace pepchain::textio {

enum class Separator { kZone = 0, kNothing = 1, kLineEnd = 2 };

// Prints one item on the statement's target, then applies its separator; a
// line end also ends the statement. With a format in force the item goes to
// the field engine instead, with no fit check and no trailing blank.
void PrintItem(const PrintValue& item, Separator separator);

}  // namespace pepchain::textio
