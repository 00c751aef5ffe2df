// The host terminal on a POSIX system.
//
// Standard input and standard output are each a terminal or redirected, as
// found once at start-up. While standard input is a terminal it stays in raw
// mode for the whole run: keys typed between the prompts wait, unechoed, and
// every key reaches the program as its code (Ctrl-C, Ctrl-S, Ctrl-Z and
// Ctrl-\ included, none of them a signal or flow control any more). Restore
// puts back exactly the settings found at start.
//
// Signals, while there is a terminal to put back:
// - every signal whose default action ends the process (SIGTERM, SIGHUP,
//   SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGSEGV, the real-time signals, ...)
//   puts the terminal back and then ends the process by that same signal, as
//   it would have; SIGINT, SIGPIPE and SIGXFSZ stay ignored, and a signal
//   that was not at its default action at start (ignored under nohup, or
//   taken by a sanitizer) is left as it was;
// - SIGTSTP puts the terminal back and stops the process; SIGCONT brings the
//   raw mode and the cursor back, and the next ReadKey returns kKeyResumed
//   so that the text layer draws its line again.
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
// Written only by the program's own thread (and by the handlers); read by the
// handlers.
struct RestoreState {
  termios saved{};
  termios raw{};
  volatile sig_atomic_t rawModeOn = 0;      // the terminal is in raw mode now
  volatile sig_atomic_t rawModeWanted = 0;  // the run keeps it so (until Restore)
  volatile sig_atomic_t cursorTouched = 0;
  volatile sig_atomic_t shape = -1;  // the CursorShape last set; -1: the terminal's own
  volatile sig_atomic_t bottomRowReserved = 0;
  volatile sig_atomic_t rows = 25;
  volatile sig_atomic_t linuxConsole = 0;
  volatile sig_atomic_t resumed = 0;  // continued after a stop, not yet told by ReadKey
  int screenFd = -1;
};
RestoreState restoreState;

// The bytes that give the cursor a shape (and show or hide it).
const char* ShapeSequence(int shape) {
  const bool linux = restoreState.linuxConsole != 0;
  switch (static_cast<CursorShape>(shape)) {
    case CursorShape::kHidden:
      return "\x1b[?25l";
    case CursorShape::kUnderline:
      return linux ? "\x1b[?2c\x1b[?25h" : "\x1b[3 q\x1b[?25h";
    case CursorShape::kHalfBlock:
      return linux ? "\x1b[?4c\x1b[?25h" : "\x1b[1 q\x1b[?25h";
  }
  return "";
}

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

// The signals whose default action ends the process, but for SIGKILL, which
// cannot be caught, and SIGINT, SIGPIPE and SIGXFSZ, which the program
// ignores. Numbers between SIGSYS and SIGRTMIN are the C library's own.
bool EndsTheProcess(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
    case SIGPIPE:
    case SIGXFSZ:
      return false;
    default:
      return EndsProcessByDefault(signalNumber);
  }
}

// An ending signal: restore the terminal, then let the signal end the
// process as it would have (the handler was reset to the default on entry;
// the signal raised here is delivered when the handler returns, and a fault
// such as SIGSEGV comes again when its instruction is run again).
void EndOnSignal(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminal();
  ::raise(signalNumber);
  errno = savedErrno;
}

// The program's own mode back on the terminal, while the run wants it: raw
// mode (the shell may have put its own settings on the terminal meanwhile,
// also after a SIGSTOP) and the cursor's shape; and word for ReadKey that the
// screen is to be drawn again.
void ResumeTerminal() {
  if (restoreState.rawModeWanted != 0) {
    while (::tcsetattr(0, TCSADRAIN, &restoreState.raw) < 0 && errno == EINTR) {
    }
    restoreState.rawModeOn = 1;
  }
  if (restoreState.screenFd >= 0 && restoreState.shape >= 0) {
    const char* bytes = ShapeSequence(restoreState.shape);
    WriteAll(restoreState.screenFd, bytes, std::strlen(bytes));
    restoreState.cursorTouched = 1;
  }
  restoreState.resumed = 1;
}

struct sigaction stopAction {};

// SIGTSTP: the terminal as it was found, then the stop itself (the default
// action, let through for this one signal). The process goes on here when it
// is continued, or at once when the stop was not carried out: the kernel
// drops it for a process group that no job-control shell looks after (an
// orphaned one), and the run then simply goes on. Either way the program's
// mode comes back here (and once more from SIGCONT's handler, when there was
// a stop).
void StopOnSignal(int) {
  const int savedErrno = errno;
  RestoreTerminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::raise(SIGTSTP);                            // held: SIGTSTP is blocked in its handler
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // the process stops here
  ::sigaction(SIGTSTP, &stopAction, nullptr);
  ResumeTerminal();
  errno = savedErrno;
}

// SIGCONT, after a stop by SIGTSTP or SIGSTOP (or none at all).
void ResumeOnSignal(int) {
  const int savedErrno = errno;
  ResumeTerminal();
  errno = savedErrno;
}

// The signals the handlers take, blocked while any of them runs (and while
// Restore runs), so that they never interleave.
sigset_t handledSignals;

// Room for the handlers to run when the stack itself has overflowed.
alignas(16) char alternateStack[64 * 1024];

void UseAlternateStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
}

// Installs `handler` for the signal unless the signal was not at its default
// action when the program started (ignored, or taken by a sanitizer).
void CatchIfDefault(int signalNumber, void (*handler)(int), int flags,
                    struct sigaction* installed = nullptr) {
  struct sigaction previous {};
  if (::sigaction(signalNumber, nullptr, &previous) != 0) return;
  if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handledSignals;
  action.sa_flags = flags;
  if (::sigaction(signalNumber, &action, nullptr) == 0 && installed != nullptr) *installed = action;
}

void CatchSignals() {
  sigemptyset(&handledSignals);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (EndsTheProcess(signalNumber)) sigaddset(&handledSignals, signalNumber);
  }
  sigaddset(&handledSignals, SIGTSTP);
  sigaddset(&handledSignals, SIGCONT);
  UseAlternateStack();
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (EndsTheProcess(signalNumber)) {
      CatchIfDefault(signalNumber, EndOnSignal, SA_RESETHAND | SA_ONSTACK);
    }
  }
  CatchIfDefault(SIGTSTP, StopOnSignal, SA_RESTART, &stopAction);
  // Not SA_RESTART: a wait for a key is to end, so that the line is drawn
  // again at once.
  CatchIfDefault(SIGCONT, ResumeOnSignal, 0);
}

// The bytes read from the terminal and not yet decoded: at most one read's
// worth and a byte put back, kept without taking memory.
class ByteQueue {
 public:
  bool empty() const { return count_ == 0; }
  void clear() { count_ = 0; }
  unsigned char front() const { return bytes_[first_]; }
  void pop_front() {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  void push_front(unsigned char byte) {
    if (count_ == kCapacity) return;
    first_ = (first_ + kCapacity - 1) % kCapacity;
    bytes_[first_] = byte;
    ++count_;
  }
  void push_back(const unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n && count_ < kCapacity; ++i) {
      bytes_[(first_ + count_) % kCapacity] = bytes[i];
      ++count_;
    }
  }

  static constexpr std::size_t kCapacity = 128;

 private:
  unsigned char bytes_[kCapacity] = {};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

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
    if (screenFd_ >= 0 || restoreState.rawModeOn != 0) CatchSignals();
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
    if (!WaitForKey()) return kKeyResumed;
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
    if (screenFd_ < 0 || static_cast<int>(shape) == restoreState.shape) return;
    restoreState.shape = static_cast<int>(shape);
    restoreState.cursorTouched = 1;
    WriteScreen(ShapeSequence(restoreState.shape));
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
    // For good: a SIGCONT after this brings nothing back.
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &handledSignals, &previous);
    restoreState.rawModeWanted = 0;
    RestoreTerminal();
    restoreState.shape = -1;  // the terminal's own shape again
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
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
    restoreState.raw = raw;
    if (::tcsetattr(0, TCSADRAIN, &raw) == 0) {
      restoreState.rawModeOn = 1;
      restoreState.rawModeWanted = 1;
    }
  }

  // Waits until a byte from the terminal is there to decode (or its input
  // has ended); false instead when the program has been continued after a
  // stop. SIGCONT is let through only inside the wait, so that it cannot
  // come between the look at the flag and the wait and go unnoticed.
  bool WaitForKey() {
    sigset_t cont, previous;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &cont, &previous);
    sigset_t waiting = previous;
    sigdelset(&waiting, SIGCONT);
    bool resumed = false;
    for (;;) {
      if (restoreState.resumed != 0) {
        restoreState.resumed = 0;
        resumed = true;
        break;
      }
      if (!pending_.empty()) break;
      pollfd p{0, POLLIN, 0};
      const int ready = ::ppoll(&p, 1, nullptr, &waiting);
      if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return !resumed;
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
      pending_.push_back(bytes, static_cast<std::size_t>(n));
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
  ByteQueue pending_;  // bytes read from the terminal, not yet decoded
};

}  // namespace

Terminal& HostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace pepchain::platform
