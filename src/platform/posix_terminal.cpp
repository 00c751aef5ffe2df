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
// Keys from the terminal are decoded by DecodeKey (key_decoder.hpp); bytes
// from 128 on are UTF-8 and become host characters.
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

#include "platform/key_decoder.hpp"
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

class PosixTerminal final : public Terminal, private KeyByteSource {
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
    return DecodeKey(*this, eraseByte_);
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
  int ReadTerminalByte(int timeoutMs) {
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

  int NextByte(bool withinSequence) override {
    return ReadTerminalByte(withinSequence ? kEscapeWaitMs : -1);
  }
  void PutBack(unsigned char byte) override { pending_.push_front(byte); }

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
