// Statement state and its end.
#include "textio/statement.hpp"

namespace pepchain::textio {

StatementState detail::theStatement;

void EndStatement() {
  StatementState& state = Statement();
  if (state.target != nullptr) state.target->EndOfStatement();
  AbandonStatement();
}

void AbandonStatement() {
  StatementState& state = Statement();
  state.target = nullptr;
  state.formatActive = false;
  state.inputSource = InputSource{};
  state.heldValues.clear();
  state.nextHeldValue = 0;
}

}  // namespace pepchain::textio
