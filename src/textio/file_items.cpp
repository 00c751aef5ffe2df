// Numeric items from text files. (Being built.)
#include "textio/file_items.hpp"

#include "textio/errors.hpp"
#include "textio/input_item.hpp"

namespace pepchain::textio {

void SelectInputChannel(int) {
  RaiseError(52);
}
void InputItem(Real&) {
  RaiseError(62);
}
void InputItem(Int16&) {
  RaiseError(62);
}

}  // namespace pepchain::textio
