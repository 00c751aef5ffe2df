// Run-time errors: one numbered error type, one function that raises it, the
// numbers of the errors raised here, one table of message texts, and the
// report that ties an error to the line of its statement.
//
// Every statement of the program names its numbered source line before it
// runs (SetStatementLine, with the names of program_statements.hpp); an error
// raised during the statement carries that line to the report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pepchain::textio {

// The numbers of the run-time errors this system raises, each named once;
// their texts are in errors.cpp's table.
namespace errors {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEndOfFile = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kUnprintableError = 255;
}  // namespace errors

// Thrown by RaiseError and caught only by the endings (and by prompted input,
// for conversion errors). `number` is the error's number, `line` the number
// of the statement's line.
struct RunTimeError {
  int number;
  int line;
};

// The line of the statement now running: lines::kModelFilePrompt (605), ...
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
