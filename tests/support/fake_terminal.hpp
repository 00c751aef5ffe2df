// A scripted terminal for tests: keys come from a list, standard output and
// the screen are captured as bytes.
#pragma once

#include <deque>
#include <string>

#include "platform/terminal.hpp"

namespace pepchain::testing {

class FakeTerminal final : public platform::Terminal {
 public:
  FakeTerminal(bool stdinIsConsole, bool stdoutIsConsole)
      : stdinIsConsole_(stdinIsConsole), stdoutIsConsole_(stdoutIsConsole) {}

  // Keys to be read, in order; bytes of a string are their own codes.
  void Type(const std::string& bytes) {
    for (unsigned char c : bytes) keys.push_back(c);
  }
  void Press(int key) { keys.push_back(key); }

  bool StdinIsConsole() const override { return stdinIsConsole_; }
  bool StdoutIsConsole() const override { return stdoutIsConsole_; }
  void WriteStdout(std::string_view bytes) override { stdoutBytes.append(bytes); }
  void WriteScreen(std::string_view bytes) override { screenBytes.append(bytes); }
  int ReadKey() override {
    if (keys.empty()) return platform::kKeyEndOfInput;
    const int key = keys.front();
    keys.pop_front();
    return key;
  }
  bool KeyWaiting() override { return !keys.empty() && typedAhead; }
  void DiscardTypeAhead() override {
    ++discards;
    if (typedAhead) keys.clear();
  }
  void ShortPause() override { ++pauses; }
  void SetCursorShape(platform::CursorShape shape) override { cursor = shape; }
  int ScreenRows() const override { return 25; }
  void Restore() override { ++restores; }

  std::deque<int> keys;
  bool typedAhead = false;  // whether the scripted keys count as typed ahead
  std::string stdoutBytes;
  std::string screenBytes;
  platform::CursorShape cursor = platform::CursorShape::kHidden;
  int discards = 0;
  int pauses = 0;
  int restores = 0;

 private:
  bool stdinIsConsole_;
  bool stdoutIsConsole_;
};

}  // namespace pepchain::testing
