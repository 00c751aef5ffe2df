// The value of one print item: an Int16, a Real or a string, as print
// statements (print.hpp) and the fields of a format (fixed_field.hpp) take it.
#pragma once

#include <string_view>

#include "textio/arithmetic.hpp"

namespace pepchain::textio {

enum class ItemKind { kInt16 = 2, kString = 3, kReal = 4 };

struct PrintValue {
  ItemKind kind = ItemKind::kString;
  Int16 int16 = 0;
  Real real = 0;
  std::string_view text;

  static PrintValue Number(Int16 v) { return {ItemKind::kInt16, v, 0, {}}; }
  static PrintValue Number(Real v) { return {ItemKind::kReal, 0, v, {}}; }
  static PrintValue Text(std::string_view s) { return {ItemKind::kString, 0, 0, s}; }
};

}  // namespace pepchain::textio
