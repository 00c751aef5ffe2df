// The installed platform, and what the process does with an exception that
// nothing catches.
#include "platform/platform.hpp"

#include <unistd.h>

#include <cstdlib>

namespace pepchain::platform {

namespace {

class Quiet final : public Terminal {
 public:
  bool StdinIsConsole() const override { return false; }
  bool StdoutIsConsole() const override { return false; }
  void WriteStdout(std::string_view) override {}
  void WriteScreen(std::string_view) override {}
  int ReadKey() override { return kKeyEndOfInput; }
  bool KeyWaiting() override { return false; }
  void DiscardTypeAhead() override {}
  void ShortPause() override {}
  void SetCursorShape(CursorShape) override {}
  int ScreenRows() const override { return 25; }
  void Restore() override {}
};

// Constant-initialized, so reaching them costs no first-use check.
constinit Quiet quietTerminal;
constinit Platform installed{&quietTerminal, nullptr};

}  // namespace

Terminal& QuietTerminal() {
  return quietTerminal;
}

Platform& Current() {
  return installed;
}

void Install(Terminal* terminal, FileSystem* files) {
  Current().terminal = terminal != nullptr ? terminal : &QuietTerminal();
  Current().files = files;
}

}  // namespace pepchain::platform

// The C++ run-time's own handler for an exception that nothing catches names
// the exception's type, and brings its demangler along into a static binary.
// The endings catch every error the program raises, so such an exception is
// a fault of the program: a short line and an abnormal end say enough.
// Defined here, the run-time's handler is not linked at all.
namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static constexpr char kMessage[] = "pepchain: terminated by an exception nothing caught\n";
  [[maybe_unused]] const ssize_t written = ::write(2, kMessage, sizeof kMessage - 1);
  std::abort();
}

}  // namespace __gnu_cxx
