// The host terminal on a POSIX system.
//
// Standard input and standard output are each a terminal or redirected, as
// found once at start-up. While standard input is a terminal it stays in raw
// mode for the whole run: keys typed between the prompts wait, unechoed, and
// every key reaches the program as its code (Ctrl-C, Ctrl-S, Ctrl-Z and
// Ctrl-\ included, none of them a signal or flow control any more). Restore
// puts back exactly the settings found at start, and so do the handlers of
// SIGTERM, SIGHUP and SIGQUIT before that signal ends the process as it
// would have.
//
// The screen is standard output when that is a terminal, otherwise the
// terminal device (/dev/tty) while standard input is one.
//
// Keys from the terminal are decoded from the escape sequences that
// xterm-like terminals, tmux and screen, rxvt and the Linux console send:
//
//   ESC [ A B C D   ESC O A B C D      Up Down Right Left
//   ESC [ 1;5 C     ESC [ 1;5 D        Ctrl-Right Ctrl-Left (rxvt: ESC O c, ESC O d)
//   ESC [ H  ESC O H  ESC [ 1 ~  ESC [ 7 ~     Home   (;5 Ctrl-Home)
//   ESC [ F  ESC O F  ESC [ 4 ~  ESC [ 8 ~     End    (;5 Ctrl-End)
//   ESC [ 2 ~  3 ~  5 ~  6 ~           Ins Del PgUp PgDn (5;5 ~ Ctrl-PgUp, ...)
//   ESC [ Z                            Shift-Tab
//   ESC O P..S  ESC [ 11 ~..15 ~  ESC [ [ A..E     F1 to F5
//   ESC [ 17 ~..21 ~  23 ~  24 ~       F6 to F12
//   ESC [ 25 ~..34 ~                   Shift-F3 to Shift-F10 (Linux console, rxvt)
//   ;2 ;3 ;5 after the first number    Shift, Alt, Ctrl (ESC [ 1;5 P is Ctrl-F1)
//   ESC letter or digit                Alt with that letter or digit
//
// A lone Esc is told from the start of a sequence by a short wait for the
// next byte. The terminal's own Backspace key (the byte its erase setting
// names, and 8) is Backspace; 127 from a terminal whose erase byte is 8 is
// Del. Bytes from 128 on are UTF-8 and become host characters.
//
// Redirected standard input is read one byte per read, and every byte is its
// own code: nothing past the byte that ends a line is taken from the input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/platform.hpp"

namespace pepchain::platform {
namespace {

// How long the byte after an Esc may take to count as part of a sequence.
constexpr int kEscapeWaitMs = 100;
// The pause of the exit key wait, so that a key still held down or repeating
// does not end the wait at once.
constexpr long kShortPauseMs = 250;

void WriteAll(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // failures are ignored
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void WriteAll(int fd, std::string_view bytes) {
  WriteAll(fd, bytes.data(), bytes.size());
}

// What Restore has to undo, kept where the signal handlers can reach it.
// Written only by the program's own thread; read by the handlers.
struct RestoreState {
  termios saved{};
  volatile sig_atomic_t rawModeOn = 0;
  volatile sig_atomic_t cursorTouched = 0;
  volatile sig_atomic_t bottomRowReserved = 0;
  volatile sig_atomic_t rows = 25;
  volatile sig_atomic_t linuxConsole = 0;
  int screenFd = -1;
};
RestoreState restoreState;

// Appends the decimal digits of n (at least 1) to buffer at *length; used
// where snprintf is not allowed (a signal handler).
void AppendNumber(char* buffer, std::size_t* length, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < 12);
  while (count > 0) buffer[(*length)++] = digits[--count];
}

void Append(char* buffer, std::size_t* length, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(buffer + *length, text, n);
  *length += n;
}

// Puts the terminal back as it was found; safe in a signal handler.
void RestoreTerminal() {
  if (restoreState.screenFd >= 0 &&
      (restoreState.cursorTouched != 0 || restoreState.bottomRowReserved != 0)) {
    char bytes[96];
    std::size_t length = 0;
    if (restoreState.bottomRowReserved != 0) {
      // Give the bottom row back to scrolling and blank it; the cursor stays.
      Append(bytes, &length, "\0337\033[r\033[");
      AppendNumber(bytes, &length, restoreState.rows);
      Append(bytes, &length, ";1H\033[2K\0338");
      restoreState.bottomRowReserved = 0;
    }
    if (restoreState.cursorTouched != 0) {
      Append(bytes, &length, restoreState.linuxConsole != 0 ? "\x1b[?0c" : "\x1b[0 q");
      Append(bytes, &length, "\x1b[?25h");
      restoreState.cursorTouched = 0;
    }
    WriteAll(restoreState.screenFd, bytes, length);
  }
  if (restoreState.rawModeOn != 0) {
    while (::tcsetattr(0, TCSADRAIN, &restoreState.saved) < 0 && errno == EINTR) {
    }
    restoreState.rawModeOn = 0;
  }
}

// SIGTERM, SIGHUP, SIGQUIT: restore the terminal, then let the signal end the
// process as it would have (the handler was reset to the default on entry;
// the signal raised here is delivered when the handler returns).
void EndOnSignal(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminal();
  ::raise(signalNumber);
  errno = savedErrno;
}

void CatchEndingSignals() {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;  // ignored when the program started (nohup): stays ignored
    }
    struct sigaction action {};
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

bool IsLetterOrDigit(int b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

// The modifier number of an xterm sequence (2 Shift, 3 Alt, 5 Ctrl, ...).
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};
Modifiers ModifiersOf(int number) {
  Modifiers m;
  if (number < 2) return m;
  const int bits = number - 1;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 2) != 0;
  m.ctrl = (bits & 4) != 0;
  return m;
}

// Fn (n from 1 to 12) with its modifiers.
int FunctionKey(int n, Modifiers m) {
  if (m.alt) return kKeyAltF1 + n - 1;
  if (m.ctrl) return kKeyCtrlF1 + n - 1;
  if (m.shift) return kKeyShiftF1 + n - 1;
  return kKeyF1 + n - 1;
}

// Arrows, Home and End with their modifiers. Shift alone gives the plain key,
// as on the PC; Ctrl gives the Ctrl keys the PC has; the rest has no use.
int MovementKey(char final, Modifiers m) {
  if (m.alt) return kKeyOther;
  switch (final) {
    case 'A':
      return m.ctrl ? kKeyOther : kKeyUp;
    case 'B':
      return m.ctrl ? kKeyOther : kKeyDown;
    case 'C':
      return m.ctrl ? kKeyCtrlRight : kKeyRight;
    case 'D':
      return m.ctrl ? kKeyCtrlLeft : kKeyLeft;
    case 'H':
      return m.ctrl ? kKeyCtrlHome : kKeyHome;
    case 'F':
      return m.ctrl ? kKeyCtrlEnd : kKeyEnd;
    default:
      return kKeyOther;
  }
}

// ESC [ n ~ (and rxvt's ^ for Ctrl, $ for Shift, @ for both).
int TildeKey(int n, Modifiers m) {
  switch (n) {
    case 1:
    case 7:
      return MovementKey('H', m);
    case 4:
    case 8:
      return MovementKey('F', m);
    case 2:
      return m.ctrl || m.alt ? kKeyOther : kKeyInsert;
    case 3:
      return m.ctrl || m.alt ? kKeyOther : kKeyDelete;
    case 5:
      return m.alt ? kKeyOther : m.ctrl ? kKeyCtrlPageUp : kKeyPageUp;
    case 6:
      return m.alt ? kKeyOther : m.ctrl ? kKeyCtrlPageDown : kKeyPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11, m);
    case 23:
    case 24:
      return FunctionKey(n - 12, m);
    case 25:
    case 26:
      return kKeyShiftF1 + n - 23;  // Shift-F3, Shift-F4
    case 28:
    case 29:
      return kKeyShiftF1 + n - 24;  // Shift-F5, Shift-F6
    case 31:
    case 32:
    case 33:
    case 34:
      return kKeyShiftF1 + n - 25;  // Shift-F7 to F10
    default:
      return kKeyOther;
  }
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal() : stdinIsConsole_(::isatty(0) == 1), stdoutIsConsole_(::isatty(1) == 1) {
    if (stdoutIsConsole_) {
      screenFd_ = 1;
    } else if (stdinIsConsole_) {
      screenFd_ = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    }
    restoreState.screenFd = screenFd_;
    const char* term = std::getenv("TERM");
    restoreState.linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    restoreState.rows = QueryRows();
    if (stdinIsConsole_) EnterRawMode();
    if (screenFd_ >= 0) CatchEndingSignals();
  }
  ~PosixTerminal() override { Restore(); }

  bool StdinIsConsole() const override { return stdinIsConsole_; }
  bool StdoutIsConsole() const override { return stdoutIsConsole_; }
  void WriteStdout(std::string_view bytes) override { WriteAll(1, bytes); }
  void WriteScreen(std::string_view bytes) override {
    if (screenFd_ >= 0) WriteAll(screenFd_, bytes);
  }

  int ReadKey() override {
    if (!stdinIsConsole_) return ReadRedirectedByte();
    const int b = NextByte(-1);
    if (b < 0) return kKeyEndOfInput;
    if (b == 27) return DecodeEscape();
    if (b == eraseByte_) return 8;
    if (b >= 0x80) return DecodeUtf8(b);
    return b;
  }

  bool KeyWaiting() override {
    if (!pending_.empty()) return true;
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
  }

  void DiscardTypeAhead() override {
    if (!stdinIsConsole_) return;  // bytes of a file or pipe are not typed ahead
    pending_.clear();
    ::tcflush(0, TCIFLUSH);
  }

  void ShortPause() override {
    timespec pause{0, kShortPauseMs * 1000000L};
    while (::nanosleep(&pause, &pause) < 0 && errno == EINTR) {
    }
  }

  // xterm-like terminals have an underline and a block but no half-height
  // block, so insert mode shows the block; the Linux console has all three.
  void SetCursorShape(CursorShape shape) override {
    if (screenFd_ < 0 || static_cast<int>(shape) == shape_) return;
    shape_ = static_cast<int>(shape);
    restoreState.cursorTouched = 1;
    const bool linux = restoreState.linuxConsole != 0;
    switch (shape) {
      case CursorShape::kHidden:
        WriteScreen("\x1b[?25l");
        break;
      case CursorShape::kUnderline:
        WriteScreen(linux ? "\x1b[?2c\x1b[?25h" : "\x1b[3 q\x1b[?25h");
        break;
      case CursorShape::kHalfBlock:
        WriteScreen(linux ? "\x1b[?4c\x1b[?25h" : "\x1b[1 q\x1b[?25h");
        break;
    }
  }

  int ScreenRows() const override { return QueryRows(); }

  int ScreenColumns() const override {
    winsize size{};
    if (screenFd_ >= 0 && ::ioctl(screenFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      return size.ws_col;
    }
    return 80;
  }

  void ReserveBottomRow(bool reserved) override {
    if (screenFd_ < 0 || (restoreState.bottomRowReserved != 0) == reserved) return;
    // Setting the scrolling region moves the cursor home: save and restore it.
    std::string bytes = "\0337";
    if (reserved) {
      restoreState.rows = QueryRows();
      bytes += "\033[1;" + std::to_string(restoreState.rows - 1) + "r";
    } else {
      bytes += "\033[r";
    }
    bytes += "\0338";
    restoreState.bottomRowReserved = reserved ? 1 : 0;
    WriteScreen(bytes);
  }

  void Restore() override {
    RestoreTerminal();
    shape_ = -1;  // the terminal's own shape again
  }

 private:
  int QueryRows() const {
    winsize size{};
    if (screenFd_ >= 0 && ::ioctl(screenFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 1) {
      return size.ws_row;
    }
    return 25;
  }

  void EnterRawMode() {
    if (::tcgetattr(0, &restoreState.saved) < 0) return;
    eraseByte_ = restoreState.saved.c_cc[VERASE];
    if (eraseByte_ == _POSIX_VDISABLE) eraseByte_ = 127;
    termios raw = restoreState.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(0, TCSADRAIN, &raw) == 0) restoreState.rawModeOn = 1;
  }

  int ReadRedirectedByte() {
    unsigned char byte = 0;
    for (;;) {
      const ssize_t n = ::read(0, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR) continue;
      return kKeyEndOfInput;
    }
  }

  // The next byte from the terminal: waits up to timeoutMs (forever when
  // negative); -1 when none came in time, -2 at the end of the input.
  int NextByte(int timeoutMs) {
    if (pending_.empty()) {
      if (timeoutMs >= 0) {
        pollfd p{0, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
        }
        if (ready <= 0) return -1;
      }
      unsigned char bytes[64];
      ssize_t n;
      while ((n = ::read(0, bytes, sizeof bytes)) < 0 && errno == EINTR) {
      }
      if (n <= 0) return -2;
      pending_.insert(pending_.end(), bytes, bytes + n);
    }
    const int b = pending_.front();
    pending_.pop_front();
    return b;
  }

  int NextSequenceByte() { return NextByte(kEscapeWaitMs); }
  void PutBack(int b) { pending_.push_front(static_cast<unsigned char>(b)); }

  int DecodeEscape() {
    const int b = NextSequenceByte();
    if (b < 0) return 27;  // a lone Esc
    if (b == '[') return DecodeCsi();
    if (b == 'O') return DecodeSs3();
    if (IsLetterOrDigit(b)) return kKeyAltLetterOrDigit;
    if (b < 32 || b == 127 || b >= 0x80) {
      PutBack(b);  // Esc, then a key of its own
      return 27;
    }
    return kKeyOther;  // Alt with a punctuation key
  }

  // After ESC [: parameters, intermediates and a final byte.
  int DecodeCsi() {
    int b = NextSequenceByte();
    if (b < 0) return kKeyOther;  // Alt-[
    if (b == '[') {               // the Linux console's F1 to F5
      b = NextSequenceByte();
      return b >= 'A' && b <= 'E' ? kKeyF1 + (b - 'A') : kKeyOther;
    }
    int numbers[2] = {0, 0};
    int count = 0;
    bool intermediate = false;
    for (int length = 0; b >= 0x20 && b <= 0x3F; ++length) {
      if (length > 16) return kKeyOther;
      if (b >= '0' && b <= '9') {
        if (count < 2 && numbers[count] < 1000) numbers[count] = numbers[count] * 10 + (b - '0');
      } else if (b == ';') {
        ++count;
      } else {
        intermediate = true;  // '?', '<', ' ', ...: nothing a key sends to us
      }
      b = NextSequenceByte();
    }
    if (b < 0x40 || b > 0x7E || intermediate) return kKeyOther;
    const int first = numbers[0];
    Modifiers m = ModifiersOf(count >= 1 ? numbers[1] : 0);
    const char final = static_cast<char>(b);
    switch (final) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'H':
      case 'F':
        return MovementKey(final, m);
      case 'a':
        return kKeyUp;  // rxvt's Shift-arrows
      case 'b':
        return kKeyDown;
      case 'c':
        return kKeyRight;
      case 'd':
        return kKeyLeft;
      case 'Z':
        return kKeyShiftTab;
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        return FunctionKey(final - 'P' + 1, m);
      case '~':
        return TildeKey(first, m);
      case '^':
        m.ctrl = true;
        return TildeKey(first, m);
      case '$':
        m.shift = true;
        return TildeKey(first, m);
      case '@':
        m.ctrl = m.shift = true;
        return TildeKey(first, m);
      default:
        return kKeyOther;
    }
  }

  // After ESC O: an application-mode key, or Alt-O on its own.
  int DecodeSs3() {
    int b = NextSequenceByte();
    if (b < 0) return kKeyAltLetterOrDigit;
    Modifiers m;
    if (b >= '2' && b <= '8') {  // older terminals: ESC O 5 P
      m = ModifiersOf(b - '0');
      b = NextSequenceByte();
    }
    switch (b) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'H':
      case 'F':
        return MovementKey(static_cast<char>(b), m);
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        return FunctionKey(b - 'P' + 1, m);
      case 'c':
        return kKeyCtrlRight;  // rxvt's Ctrl-arrows
      case 'd':
        return kKeyCtrlLeft;
      case 'M':
        return 13;  // keypad Enter
      default:
        if (b >= 'j' && b <= 'y') return b - 64;  // keypad * + , - . / 0 to 9
        return kKeyOther;
    }
  }

  int DecodeUtf8(int lead) {
    int continuation;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
      code = static_cast<char32_t>(lead & 0x1F);
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
      code = static_cast<char32_t>(lead & 0x0F);
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
      code = static_cast<char32_t>(lead & 0x07);
    } else {
      return kKeyOther;
    }
    for (int i = 0; i < continuation; ++i) {
      const int b = NextSequenceByte();
      if (b < 0) return kKeyOther;
      if ((b & 0xC0) != 0x80) {
        PutBack(b);
        return kKeyOther;
      }
      code = (code << 6) | static_cast<char32_t>(b & 0x3F);
    }
    if (code < 0x80 || code > 0x10FFFF) return kKeyOther;
    return kKeyHostCharacter + static_cast<int>(code);
  }

  bool stdinIsConsole_;
  bool stdoutIsConsole_;
  int screenFd_ = -1;
  int eraseByte_ = 127;
  int shape_ = -1;                     // the CursorShape last set; -1: the terminal's own
  std::deque<unsigned char> pending_;  // bytes read from the terminal, not yet decoded
};

}  // namespace

Terminal& HostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace pepchain::platform
