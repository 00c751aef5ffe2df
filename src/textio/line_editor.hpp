// The line editor of prompted input: reads single keys, keeps the line
// itself and shows it on the screen from where the prompt ended.
//
// LineEditor is the editor's state machine: it is fed one key at a time and
// says when the line has ended, so that tests can drive it key by key.
// EditLine runs it on the installed terminal's keyboard (or on redirected
// standard input, byte by byte) and carries out what ends the line: Enter,
// the break (EndOnBreak) and the end of redirected input (error 62).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pepchain::textio {

// The state of the line being edited. Every new line starts empty, with the
// cursor at 0 and insertMode clear.
struct LineBuffer {
  static constexpr int kCapacity = 255;

  std::array<char, kCapacity> text{};
  int length = 0;
  int cursor = 0;  // 0 to length; length means after the last character
  bool insertMode = false;

  std::string_view Text() const { return {text.data(), static_cast<std::size_t>(length)}; }
};

enum class EditOutcome { kEditing, kEntered, kBreak, kEndOfInput };

class LineEditor {
 public:
  // Printable characters collected into one typed-ahead batch at most.
  static constexpr std::size_t kBatchSize = 16;

  // `echo`: whether the line is shown on the screen, from the screen's
  // current position.
  explicit LineEditor(bool echo);

  // Acts on one key (a platform::Key code, with characters in the PC
  // character set). `moreWaiting` tells whether another key is already
  // waiting: printable characters are then collected into a batch, placed
  // and shown in one step when 16 are collected, when no key is waiting any
  // more, or before a key that is not printable acts.
  //   Feed('a', false) on an empty line -> kEditing, the line is "a";
  //   Feed(13, false) -> kEntered, the cursor at the end of the line.
  // After kEntered, kBreak or kEndOfInput the cursor is at the end of the
  // line; the caller ends the line there.
  EditOutcome Feed(int key, bool moreWaiting);

  const LineBuffer& Buffer() const { return line_; }

 private:
  void PlaceBatch();
  // Places characters at the cursor; rings the bell instead when the line
  // would grow beyond 255 characters.
  void Place(std::string_view characters);
  void Erase(int from, int to);
  void ToggleLabelLine();
  // Redraws from the first position where the line differs from what the
  // screen shows, blanks what a shorter line left over, and puts the cursor
  // back at line_.cursor.
  void Show();
  void MoveShownCursor(int index);

  LineBuffer line_;
  std::string batch_;
  bool echo_;
  int startColumn_;    // the screen column of the line's first character
  std::string shown_;  // the line as the screen shows it
  int shownCursor_ = 0;
  int deepest_ = 0;  // the furthest position the screen's cursor has been at
};

// Reads one line with the editor and returns it (0 to 255 characters).
// A break ends the program through EndOnBreak; the end of redirected input
// raises error 62. When standard output is redirected, the entered line is
// written to it once, when the line ends (and so is a partly typed line
// before the break or the error).
std::string EditLine();

}  // namespace pepchain::textio
