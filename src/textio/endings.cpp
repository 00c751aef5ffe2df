// The endings: the report, closing every channel, the exit key wait, and
// the terminal put back as it was found.
#include "textio/endings.hpp"

#include "platform/platform.hpp"
#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

platform::Terminal& Term() {
  return *platform::Current().terminal;
}

bool BothOnConsole() {
  return Term().StdinIsConsole() && Term().StdoutIsConsole();
}

void ExitKeyWait() {
  if (!BothOnConsole()) return;
  Term().WriteStdout("\r\n");
  Term().WriteStdout(TextOf(FixedText::kHitAnyKey));
  Term().ShortPause();
  Term().DiscardTypeAhead();
  Term().ReadKey();
  Term().WriteStdout("\r\n");
}

// Closes every channel; a failure while closing is reported with the line of
// the statement that was running when the ending began, and the closing goes
// on with the channels that remain. Returns whether anything was reported.
bool CloseAllReportingFailures(int line) {
  bool reported = false;
  for (;;) {
    try {
      CloseAllFiles();
      return reported;
    } catch (const RunTimeError& error) {
      Term().WriteStdout(ErrorReport(error.number, line));
      reported = true;
    }
  }
}

bool normalEndDone = false;

// Runs the program and carries out the ending that stopped it.
void RunToAnEnding(void (*program)()) {
  normalEndDone = false;
  try {
    program();
    if (!normalEndDone) EndProgram();
  } catch (const RunTimeError& error) {
    AbandonStatement();
    Term().WriteStdout(ErrorReport(error.number, error.line));
    CloseAllReportingFailures(error.line);
    ExitKeyWait();
  } catch (const BreakEnding&) {
    AbandonStatement();
    Term().DiscardTypeAhead();
    Term().WriteStdout(TextOf(FixedText::kBreak));
    CloseAllReportingFailures(StatementLine());
    ExitKeyWait();
  }
}

}  // namespace

void EndProgram() {
  SetStatementLine(300);
  if (CloseAllReportingFailures(StatementLine())) ExitKeyWait();
  normalEndDone = true;
}

void EndOnBreak() {
  throw BreakEnding{};
}

int RunWithEndings(void (*program)()) {
  // Whatever leaves the program, the terminal is put back: an exception that
  // none of the endings knows goes on after the restore.
  try {
    RunToAnEnding(program);
  } catch (...) {
    Term().Restore();
    throw;
  }
  Term().Restore();
  return 0;
}

}  // namespace pepchain::textio
