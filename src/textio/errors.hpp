// Run-time errors: one numbered error type, one function that raises it, one
// table of message texts, and the line numbers that tie the program's
// statements to its error reports.
//
// Every statement of the program names its numbered source line before it
// runs (SetStatementLine); an error raised during the statement carries that
// line to the report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pepchain::textio {

// Thrown by RaiseError and caught only by the endings (and by prompted input,
// for conversion errors). `number` is the error's number, `line` the number
// of the statement's line.
struct RunTimeError {
  int number;
  int line;
};

// The line of the statement now running: 605, 620, 2115, ...
void SetStatementLine(int line);
int StatementLine();

// Raises run-time error `number` in the current statement's line. Never returns.
[[noreturn]] void RaiseError(int number);

// The message text of a run-time error: 53 -> "File not found";
// numbers without a text -> "Unprintable error".
std::string_view MessageText(int number);

// The fixed texts of the report and the dialogue.
enum class FixedText { kIn, kLine, kOf, kModule, kAtAddress, kBreak, kHitAnyKey };
std::string_view TextOf(FixedText text);

// The location shown after " at address ": two groups of four upper-case
// hexadecimal digits, the code's base and the position after the failing call
// of `line` ("1A2F:003C").
std::string AddressOfLine(int line);

// The whole report of an error, CR LF before and after:
// "\r\nFile not found in line 620 of module PEPCHAIN at address 1A2F:003C\r\n".
std::string ErrorReport(int number, int line);

// The same report in a buffer of its own, made without taking any memory:
// the report of error 7, "Out of memory", must be possible when none is left.
struct ReportText {
  char bytes[128];
  std::size_t length = 0;
  std::string_view View() const { return {bytes, length}; }
};
ReportText ErrorReportText(int number, int line);

}  // namespace pepchain::textio
