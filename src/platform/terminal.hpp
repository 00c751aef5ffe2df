// The console as the program sees it: standard output as bytes, the screen
// (the terminal device) as bytes, and the keyboard as decoded keys.
//
// This is the narrow interface between the text layer and the host. The host's
// implementation (posix_terminal.cpp) is the only code that touches termios;
// tests put a scripted fake in its place (tests/support/fake_terminal.hpp).
#pragma once

#include <string_view>

namespace pepchain::platform {

// Key codes returned by Terminal::ReadKey. Codes 0 to 255 are the character
// codes of the key table (what a key or its Ctrl combination produces, and
// what a redirected input byte of that value is). PC keys without a character
// code have codes from 256 on. A character typed on the terminal beyond ASCII
// (its keyboard sends UTF-8) is kKeyHostCharacter plus its Unicode code
// point; the text layer maps it onto the PC character set.
enum Key : int {
  kKeyEndOfInput = -1,  // redirected standard input has no more bytes
  kKeyUp = 256,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyHome,
  kKeyEnd,
  kKeyInsert,
  kKeyDelete,
  kKeyPageUp,
  kKeyPageDown,
  kKeyCtrlLeft,
  kKeyCtrlRight,
  kKeyCtrlHome,
  kKeyCtrlEnd,
  kKeyCtrlPageUp,
  kKeyCtrlPageDown,
  kKeyShiftTab,
  kKeyCtrlBreak,
  kKeyCtrl2,  // the null code of Ctrl-2
  kKeyCtrlPrtSc,
  kKeyAltLetterOrDigit,
  kKeyF1,  // kKeyF1 + n - 1 is Fn, n from 1 to 12
  kKeyShiftF1 = kKeyF1 + 12,
  kKeyCtrlF1 = kKeyShiftF1 + 12,
  kKeyAltF1 = kKeyCtrlF1 + 12,
  kKeyOther = kKeyAltF1 + 12,  // a key the program has no use for
  // Not a key: the program was stopped (SIGTSTP) and has been continued. The
  // terminal is in the program's mode again, but its screen may show other
  // text by now (the shell's), so what the program shows is to be drawn again.
  kKeyResumed,
  kKeyHostCharacter = 1 << 24,
};

enum class CursorShape { kHidden, kUnderline, kHalfBlock };

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Found once at start-up: whether standard input and standard output are the
  // console (a terminal) rather than a file, a pipe or another device.
  virtual bool StdinIsConsole() const = 0;
  virtual bool StdoutIsConsole() const = 0;

  // Writes bytes to standard output at once, unbuffered; a failed write
  // (a closed pipe, a full disk) is ignored.
  virtual void WriteStdout(std::string_view bytes) = 0;

  // Writes bytes to the screen: the terminal device the program runs on. Does
  // nothing when there is no terminal. Bytes are terminal bytes (UTF-8 text and
  // escape sequences); the caller has done all translation.
  virtual void WriteScreen(std::string_view bytes) = 0;

  // Waits for and returns the next key (a Key code). When standard input is
  // redirected, every byte is its own code and the end gives kKeyEndOfInput.
  // After the program was stopped and continued, the next call returns
  // kKeyResumed once, before any key.
  virtual int ReadKey() = 0;
  // Whether a key is waiting, without taking it.
  virtual bool KeyWaiting() = 0;
  // Discards every key typed ahead.
  virtual void DiscardTypeAhead() = 0;
  // The short pause of the exit key wait.
  virtual void ShortPause() = 0;

  virtual void SetCursorShape(CursorShape shape) = 0;
  // Rows of the screen (25 when it cannot be told); the bottom row holds the
  // function-key label line.
  virtual int ScreenRows() const = 0;
  // Columns of the screen (80 when it cannot be told).
  virtual int ScreenColumns() const { return 80; }
  // Keeps the bottom row of the screen out of scrolling, for the function-key
  // label line, or gives it back to the text area. The caller draws the row;
  // Restore gives the row back and blanks it.
  virtual void ReserveBottomRow(bool /*reserved*/) {}

  // Puts the terminal back exactly as it was found. Safe to call more than once.
  virtual void Restore() = 0;
};

}  // namespace pepchain::platform
