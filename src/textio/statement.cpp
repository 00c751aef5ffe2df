// Statement state and its end.
#include "textio/statement.hpp"

#include "textio/console.hpp"

namespace pepchain::textio {

namespace {

// Constant-initialized: reaching it costs no first-use check.
StatementState theStatement;

}  // namespace

StatementState& Statement() {
  return theStatement;
}

OutputTarget& CurrentTarget() {
  OutputTarget* target = Statement().target;
  return target != nullptr ? *target : Console();
}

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
