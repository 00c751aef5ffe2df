// A scripted terminal for tests: keys come from a list, standard output and
// the screen are captured as bytes. `terminalBytes` is what the terminal
// device receives in order: the screen bytes, and standard output's bytes
// when standard output is the console (feed it to a FakeScreen to see the
// screen as a person would).
#pragma once

#include <deque>
#include <string>
#include <vector>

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
  void WriteStdout(std::string_view bytes) override {
    stdoutBytes.append(bytes);
    if (stdoutIsConsole_) terminalBytes.append(bytes);
  }
  void WriteScreen(std::string_view bytes) override {
    screenBytes.append(bytes);
    terminalBytes.append(bytes);
  }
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
  void SetCursorShape(platform::CursorShape shape) override {
    cursor = shape;
    shapes.push_back(shape);
  }
  int ScreenRows() const override { return rows; }
  int ScreenColumns() const override { return columns; }
  // Sets the scrolling region as a terminal would, so that a FakeScreen fed
  // with terminalBytes keeps the bottom row out of scrolling too.
  void ReserveBottomRow(bool reserved) override {
    bottomRowReserved = reserved;
    const std::string region = reserved ? "1;" + std::to_string(rows - 1) : "";
    WriteScreen("\0337\033[" + region + "r\0338");
  }
  void Restore() override { ++restores; }

  std::deque<int> keys;
  bool typedAhead = false;  // whether the scripted keys count as typed ahead
  std::string stdoutBytes;
  std::string screenBytes;
  std::string terminalBytes;
  int rows = 25;
  int columns = 80;
  bool bottomRowReserved = false;
  platform::CursorShape cursor = platform::CursorShape::kHidden;
  std::vector<platform::CursorShape> shapes;  // every shape set, in order
  int discards = 0;
  int pauses = 0;
  int restores = 0;

 private:
  bool stdinIsConsole_;
  bool stdoutIsConsole_;
};

}  // namespace pepchain::testing
