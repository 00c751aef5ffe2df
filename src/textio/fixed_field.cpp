// Fixed-field formatting. (Being built: the field engine comes next.)
#include "textio/fixed_field.hpp"

#include "textio/errors.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {

void SetPrintFormat(std::string_view) {
  Statement().formatActive = true;
}
void PrintFormattedItem(const PrintValue&) {
  RaiseError(5);
}
std::string FormatNumericField(const PrintValue&, const FieldSpec&) {
  return {};
}
std::string FormatStringField(std::string_view, const FieldSpec&) {
  return {};
}

}  // namespace pepchain::textio
