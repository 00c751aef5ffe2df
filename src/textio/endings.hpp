// The three endings of the program: the normal end, the end after a run-time
// error and the end on the break key. Each closes every channel, restores the
// terminal and leaves with exit status 0.
//
// The endings unwind the program by exceptions: EndProgram and EndOnBreak
// throw, RaiseError throws a RunTimeError, and RunWithEndings, at the bottom of
// the call stack, carries out the ending that reached it.
#pragma once

namespace pepchain::textio {

struct NormalEnding {};
struct BreakEnding {};

// The normal end (line 300). Never returns.
[[noreturn]] void EndProgram();
// The break key at a prompt; the editor has put the cursor after the typed
// text. Never returns.
[[noreturn]] void EndOnBreak();

// Runs the program and then the ending that stopped it; returns the exit
// status, always 0.
int RunWithEndings(void (*program)());

}  // namespace pepchain::textio
