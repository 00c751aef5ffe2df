// The host terminal. (Being built: standard output, the screen and byte-wise
// key reading without raw mode or key decoding.)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.hpp"

namespace pepchain::platform {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // failures are ignored
    p += n;
    left -= static_cast<std::size_t>(n);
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
  }

  bool StdinIsConsole() const override { return stdinIsConsole_; }
  bool StdoutIsConsole() const override { return stdoutIsConsole_; }
  void WriteStdout(std::string_view bytes) override { WriteAll(1, bytes); }
  void WriteScreen(std::string_view bytes) override {
    if (screenFd_ >= 0) WriteAll(screenFd_, bytes);
  }
  int ReadKey() override {
    unsigned char byte = 0;
    for (;;) {
      const ssize_t n = ::read(0, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR) continue;
      return kKeyEndOfInput;
    }
  }
  bool KeyWaiting() override { return false; }
  void DiscardTypeAhead() override {}
  void ShortPause() override {}
  void SetCursorShape(CursorShape) override {}
  int ScreenRows() const override { return 25; }
  void Restore() override {}

 private:
  bool stdinIsConsole_;
  bool stdoutIsConsole_;
  int screenFd_ = -1;
};

}  // namespace

Terminal& HostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace pepchain::platform
