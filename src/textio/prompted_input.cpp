// Prompted keyboard input. (Being built: no line is read yet.)
#include "textio/prompted_input.hpp"

#include "textio/input_item.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {

void PromptedInput(const InputSpec&) {
  Statement().inputSource.kind = InputSourceKind::kKeyboard;
  Statement().heldValues.assign(1, std::string());
}

ScannedItem ScanStringItem(std::string_view, std::size_t) {
  return {};
}

void InputItem(std::string& variable) {
  StatementState& s = Statement();
  if (s.nextHeldValue < s.heldValues.size()) variable = s.heldValues[s.nextHeldValue++];
}

}  // namespace pepchain::textio
