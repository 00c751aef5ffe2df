// The three endings of the program: the normal end, the end after a run-time
// error and the end on the break key. Each closes every channel, restores the
// terminal and leaves with exit status 0.
//
// The error and break endings unwind the program by exceptions: RaiseError
// throws a RunTimeError, EndOnBreak a BreakEnding, and RunWithEndings, at the
// bottom of the call stack, carries out the ending that reached it. The
// normal end is the program's last call and throws nothing: a run that ends
// normally never pays for unwinding. A std::bad_alloc that reaches
// RunWithEndings is the error ending of error 7, "Out of memory", in the line
// of the statement that was running.
#pragma once

namespace pepchain::textio {

struct BreakEnding {};

// The normal end (line 300): closes every channel (a failure is reported and
// followed by the exit key wait). It is the program's last call: it returns
// only so that the program unwinds to RunWithEndings, which puts the terminal
// back; nothing of the program runs after it.
void EndProgram();
// The break key at a prompt; the editor has put the cursor after the typed
// text. Never returns.
[[noreturn]] void EndOnBreak();

// Runs the program and then the ending that stopped it; returns the exit
// status, always 0.
int RunWithEndings(void (*program)());

// The text runtime's part of starting a run afresh (pepchain::ResetRun is
// the whole): every channel closed, a channel that fails to close released
// without a report; no statement in progress, no format, statement line 0;
// the console at column 0 with the installed terminal's redirection and
// width. Writes nothing to the console.
void ResetRunState();

}  // namespace pepchain::textio
