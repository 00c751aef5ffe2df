// The endings: the report, closing every channel, the exit key wait, and
// the terminal put back as it was found.
//
// A failed allocation anywhere in the run (std::bad_alloc) is run-time error
// 7, "Out of memory", in the line of the statement that was running. The
// endings themselves take no memory: the report is made in a buffer of its
// own, and closing a channel or reading the exit key allocates nothing.
#include "textio/endings.hpp"

#include <new>

#include "platform/platform.hpp"
#include "textio/channels.hpp"
#include "textio/console.hpp"
#include "textio/errors.hpp"
#include "textio/program_statements.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

using platform::Term;

bool BothOnConsole() {
  return Term().StdinIsConsole() && Term().StdoutIsConsole();
}

void ExitKeyWait() {
  if (!BothOnConsole()) return;
  Term().WriteStdout("\r\n");
  Term().WriteStdout(TextOf(FixedText::kHitAnyKey));
  Term().ShortPause();
  Term().DiscardTypeAhead();
  while (Term().ReadKey() == platform::kKeyResumed) {
    // Continued after a stop: the shell may have written over the line, so
    // it is drawn again where the cursor now is, and the wait goes on.
    Term().WriteScreen("\r\x1b[K");
    Term().WriteStdout(TextOf(FixedText::kHitAnyKey));
  }
  Term().WriteStdout("\r\n");
}

// The report of an error, written without taking any memory.
void WriteReport(int number, int line) {
  const ReportText report = ErrorReportText(number, line);
  Term().WriteStdout(report.View());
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
      WriteReport(error.number, line);
      reported = true;
    } catch (const std::bad_alloc&) {
      WriteReport(errors::kOutOfMemory, line);
      reported = true;
    }
  }
}

// The ending after a run-time error: the report, every channel closed, the
// exit key wait. Takes no memory of its own.
void EndAfterError(int number, int line) {
  AbandonStatement();
  WriteReport(number, line);
  CloseAllReportingFailures(line);
  ExitKeyWait();
}

bool normalEndDone = false;

// Runs the program and carries out the ending that stopped it.
void RunToAnEnding(void (*program)()) {
  normalEndDone = false;
  try {
    program();
    if (!normalEndDone) EndProgram();
  } catch (const RunTimeError& error) {
    EndAfterError(error.number, error.line);
  } catch (const std::bad_alloc&) {
    // No memory for what the statement now running asked for, wherever in
    // the run: error 7 in that statement's line.
    EndAfterError(errors::kOutOfMemory, StatementLine());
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
  SetStatementLine(lines::kEnd);
  if (CloseAllReportingFailures(StatementLine())) ExitKeyWait();
  normalEndDone = true;
}

void EndOnBreak() {
  throw BreakEnding{};
}

void ResetRunState() {
  // Each failing close releases its channel, so the passes end.
  for (;;) {
    try {
      CloseAllFiles();
      break;
    } catch (const RunTimeError&) {
    } catch (const std::bad_alloc&) {
    }
  }
  AbandonStatement();
  SetStatementLine(0);
  Console().Reset();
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
