// The message table, the statement line and the error report.
#include "textio/errors.hpp"

#include <cstdint>

#include "textio/number_text.hpp"
#include "textio/program_statements.hpp"

namespace pepchain::textio {
namespace {

// One table of texts under 16-bit keys: run-time error n under 4096 + n, the
// fixed texts of the report and the dialogue from 32768 on.
struct MessageEntry {
  // Lookup compares keys one by one, so the entries need no order, and with equal keys the first
  // one wins.
  std::uint16_t key;
  std::string_view text;
};

// Error 53 gets key 4149. The numbers 0 to 255 that MessageText lets through give 4096 to 4351, so
// they never reach the fixed texts' keys.
constexpr std::uint16_t ErrorKey(int n) {
  return static_cast<std::uint16_t>(4096 + n);
}
// The key follows the enumerator's position: kIn is 32768, kHitAnyKey 32774. Table entries name
// the enumerator, so reordering FixedText moves both sides together.
constexpr std::uint16_t FixedKey(FixedText t) {
  return static_cast<std::uint16_t>(32768 + static_cast<int>(t));
}

// Also the texts of errors that no operation of this program raises. The
// numbers 3, 4, 19, 20, 39, 50 and 56 belong to statements this system does
// not have; their texts are not known here, so they show "Unprintable error"
// like every number without a text.
constexpr MessageEntry kMessageTable[] = {
    {ErrorKey(2), "Syntax error"},
    {ErrorKey(errors::kIllegalFunctionCall), "Illegal function call"},
    {ErrorKey(errors::kOverflow), "Overflow"},
    {ErrorKey(errors::kOutOfMemory), "Out of memory"},
    {ErrorKey(9), "Subscript out of range"},
    {ErrorKey(10), "Duplicate definition"},
    {ErrorKey(11), "Division by zero"},
    {ErrorKey(errors::kTypeMismatch), "Type mismatch"},
    {ErrorKey(14), "Out of string space"},
    {ErrorKey(16), "String formula too complex"},
    {ErrorKey(24), "Device timeout"},
    {ErrorKey(25), "Device fault"},
    {ErrorKey(27), "Out of paper"},
    {ErrorKey(40), "Variable required"},
    {ErrorKey(51), "Internal error"},
    {ErrorKey(errors::kBadFileNameOrNumber), "Bad file name or number"},
    {ErrorKey(errors::kFileNotFound), "File not found"},
    {ErrorKey(errors::kBadFileMode), "Bad file mode"},
    {ErrorKey(errors::kFileAlreadyOpen), "File already open"},
    {ErrorKey(errors::kDeviceIoError), "Device I/O error"},
    {ErrorKey(58), "File already exists"},
    {ErrorKey(59), "Bad record length"},
    {ErrorKey(errors::kDiskFull), "Disk full"},
    {ErrorKey(errors::kInputPastEndOfFile), "Input past end of file"},
    {ErrorKey(63), "Bad record number"},
    {ErrorKey(errors::kBadFileName), "Bad file name"},
    {ErrorKey(errors::kTooManyFiles), "Too many files"},
    {ErrorKey(errors::kDeviceUnavailable), "Device unavailable"},
    {ErrorKey(69), "Communication-buffer overflow"},
    {ErrorKey(errors::kPermissionDenied), "Permission denied"},
    {ErrorKey(errors::kDiskNotReady), "Disk not ready"},
    {ErrorKey(errors::kDiskMediaError), "Disk-media error"},
    {ErrorKey(73), "Advanced feature unavailable"},
    {ErrorKey(74), "Rename across disks"},
    {ErrorKey(errors::kPathFileAccessError), "Path/File access error"},
    {ErrorKey(errors::kPathNotFound), "Path not found"},
    {ErrorKey(errors::kUnprintableError), "Unprintable error"},
    {FixedKey(FixedText::kIn), " in "},
    {FixedKey(FixedText::kLine), "line "},
    {FixedKey(FixedText::kOf), " of "},
    {FixedKey(FixedText::kModule), "module "},
    {FixedKey(FixedText::kAtAddress), " at address "},
    {FixedKey(FixedText::kBreak), "*Break*"},
    {FixedKey(FixedText::kHitAnyKey), "Hit any key to return to system"},
};

constexpr std::string_view kModuleName = "PEPCHAIN";

// Returns an empty view when no entry has the key; MessageText relies on that for its fallback.
// The views point at string literals, so they stay valid for the whole run and cost no memory.
std::string_view Lookup(std::uint16_t key) {
  for (const MessageEntry& entry : kMessageTable) {
    if (entry.key == key) return entry.text;
  }
  return {};
}

// Position just after the failing call of each numbered line, within the
// program's code; the lines are those of the failure points.
struct LineOffset {
  int line;
  std::uint16_t offset;
};
constexpr LineOffset kLineOffsets[] = {
    {lines::kEnd, 0x0031},
    {lines::kModelFilePrompt, 0x00B2},
    {lines::kOpenModelFile, 0x00D7},
    {lines::kFirstMarker, 0x00F6},
    {lines::kResidueCount, 0x0118},
    {lines::kSecondMarker, 0x013A},
    {lines::kResidueLabel, 0x0171},
    {lines::kPhi, 0x01A2},
    {lines::kPsi, 0x01D3},
    {lines::kCloseModelFile, 0x0202},
    {lines::kStepRotation, 0x0374},
    {lines::kOutputFilePrompt, 0x05E9},
    {lines::kOpenOutputFile, 0x060E},
    {lines::kAtomLabel, 0x0676},
    {lines::kAtomCoordinates, 0x06C4},
    {lines::kRecordEnd, 0x06F1},
    {lines::kCloseOutputFile, 0x071A},
};

// Shared by all statements and 0 until the first SetStatementLine. It keeps its value until the
// next call, so a statement that sets no line would report its predecessor's.
int currentLine = 0;

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void SetStatementLine(int line) {
  currentLine = line;
}
int StatementLine() {
  return currentLine;
}

// The line is copied into the exception here, so a later SetStatementLine during unwinding does
// not change what is reported.
void RaiseError(int number) {
  throw RunTimeError{number, currentLine};
}

std::string_view MessageText(int number) {
  std::string_view text;
  // The range is checked before the key is built because the key is cut to 16 bits: 28672 would
  // otherwise become 32768 and yield the fixed text " in ".
  if (number >= 0 && number <= 255) text = Lookup(ErrorKey(number));
  return text.empty() ? Lookup(ErrorKey(errors::kUnprintableError)) : text;
}

std::string_view TextOf(FixedText text) {
  return Lookup(FixedKey(text));
}

namespace {

// The address text into `text` (9 characters and a terminating zero).
void FormatAddress(int line, char (&text)[10]) {
  // The base is the paragraph at which the program's code was loaded.
  const auto base =
      static_cast<unsigned>((reinterpret_cast<std::uintptr_t>(&Lookup) >> 4) & 0xFFFF);
  // A line without an entry in kLineOffsets keeps offset 0 and shows "0000" after the colon.
  unsigned offset = 0;
  for (const LineOffset& entry : kLineOffsets) {
    if (entry.line == line) offset = entry.offset;
  }
  // Fills both groups from the right, one hexadecimal digit per round: for offset 0x00D7, round 0
  // puts '7' at index 8, round 1 'D' at index 7, and the last two put zeros.
  for (int i = 0; i < 4; ++i) {
    text[3 - i] = kHexDigits[(base >> (4 * i)) & 0xF];
    text[8 - i] = kHexDigits[(offset >> (4 * i)) & 0xF];
  }
  text[4] = ':';
  text[9] = '\0';
}

// Copies only what still fits and drops the rest, so length never exceeds the buffer and the
// subtraction for room cannot wrap. The longest table message with an 11-character line number
// makes a report of 93 bytes, well within 128.
void Append(ReportText& report, std::string_view text) {
  const std::size_t room = sizeof report.bytes - report.length;
  const std::size_t n = text.size() < room ? text.size() : room;
  for (std::size_t i = 0; i < n; ++i) report.bytes[report.length + i] = text[i];
  report.length += n;
}

}  // namespace

std::string AddressOfLine(int line) {
  char text[10];
  FormatAddress(line, text);
  return text;
}

ReportText ErrorReportText(int number, int line) {
  ReportText report;
  char digitBuffer[12];
  // Negated as unsigned because the lowest int has no positive counterpart: -2147483648 gives
  // 2147483648 without overflow.
  const unsigned magnitude =
      line < 0 ? 0u - static_cast<unsigned>(line) : static_cast<unsigned>(line);
  // The digits are laid down to end exactly at the buffer's end, which leaves room in front for
  // the sign: ten digits and a '-' take 11 of the 12 characters.
  char* digitsStart = PutIntegerDigitsBefore(digitBuffer + sizeof digitBuffer, magnitude);
  if (line < 0) *--digitsStart = '-';
  // Not zero-terminated, so the length comes from the distance to the buffer's end.
  const std::string_view digits(
      digitsStart, static_cast<std::size_t>(digitBuffer + sizeof digitBuffer - digitsStart));
  char address[10];
  FormatAddress(line, address);
  Append(report, "\r\n");
  Append(report, MessageText(number));
  Append(report, TextOf(FixedText::kIn));
  Append(report, TextOf(FixedText::kLine));
  Append(report, digits);
  Append(report, TextOf(FixedText::kOf));
  Append(report, TextOf(FixedText::kModule));
  Append(report, kModuleName);
  Append(report, TextOf(FixedText::kAtAddress));
  Append(report, address);
  Append(report, "\r\n");
  return report;
}

// The copy into a std::string may take memory, so a report made after memory has run out needs
// ErrorReportText instead.
std::string ErrorReport(int number, int line) {
  return std::string(ErrorReportText(number, line).View());
}

}  // namespace pepchain::textio
