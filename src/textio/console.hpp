// The console: the screen with its 80-column cursor model, and the console
// print target.
//
// The screen is the terminal device. The program keeps its own model of the
// cursor: 80 columns, a character drawn at the cursor advances it, and after
// the 80th column the cursor goes to the first column of the next row (the
// screen scrolls at the bottom). Each byte is drawn as its PC glyph, so that
// every character takes exactly one cell whatever its code.
//
// The console target writes to the screen when standard output is the
// console, and otherwise to standard output as bytes, with CR LF line ends and
// a column counter. Whether standard output is the console is taken from the
// terminal once, when the console is reset at start-up.
#pragma once

#include <string_view>

#include "textio/output_target.hpp"

namespace pepchain::textio {

class Screen {
 public:
  static constexpr int kWidth = 80;

  int Column() const { return column_; }
  // Draws one character at the cursor and advances it, wrapping after the
  // last column.
  void Put(unsigned char c);
  // Moves the cursor to the first column of the next row.
  void LineEnd();
  // Moves the cursor `rowDelta` rows down (up when negative) to `column`.
  // Only rows that the program has drawn on are reached.
  void MoveCursor(int rowDelta, int column);
  // Bytes for the terminal that do not move the cursor (modes, colours).
  void Control(std::string_view bytes);
  void ResetColumn() { column_ = 0; }

 private:
  int column_ = 0;
};

Screen& TheScreen();

class ConsoleTarget : public OutputTarget {
 public:
  int Column() const override;
  int LineWidth() const override { return Screen::kWidth; }
  void WriteLineEnd() override;
  void WriteChar(unsigned char c) override;
  void WriteBuffer(const char* data, std::size_t n) override;

  bool OnScreen() const { return onScreen_; }
  // Takes the redirection of standard output from the installed terminal and
  // starts at column 0.
  void Reset();

 private:
  bool onScreen_ = false;
  int counter_ = 0;  // the column on redirected standard output
};

ConsoleTarget& Console();

// The bell: the character 7 written to standard output.
void RingBell();

// The UTF-8 glyph of a byte on the PC screen ("A" for 65, "é" for 130).
std::string_view GlyphOf(unsigned char c);

}  // namespace pepchain::textio
