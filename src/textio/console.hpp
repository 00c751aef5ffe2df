// The console: the screen with its 80-column cursor model, and the console
// print target.
//
// The screen is the terminal device. The program keeps its own model of the
// cursor: 80 columns, a character drawn at the cursor advances it, and after
// the 80th column the cursor goes to the first column of the next row (the
// screen scrolls at the bottom). Each byte is drawn as its PC glyph, so that
// every character takes exactly one cell whatever its code.
//
// On a terminal narrower than 80 columns each row of the model takes several
// terminal rows; the cursor moves are worked out for that width.
//
// The screen also keeps what it has drawn since the last line end (a prompt
// and the line being edited, a few rows at most), so that it can draw it
// again after the program was stopped and the shell wrote on the terminal.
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
  // Moves the cursor to the first column of the next row; what was drawn
  // before is no longer drawn again by Redraw.
  void LineEnd();
  // Moves the cursor `rowDelta` rows down (up when negative) to `column`.
  // Only rows that the program has drawn on are reached.
  void MoveCursor(int rowDelta, int column);
  // Bytes for the terminal that do not move the cursor (modes, colours).
  void Control(std::string_view bytes);
  void ResetColumn();
  // The terminal's width in columns; only a width below 80 changes anything.
  void SetTerminalWidth(int columns);

  // The function-key label line on the bottom row (of `rows`): drawn with the
  // key numbers, or blanked. The cursor stays where it is.
  void DrawLabelLine(int rows);
  void BlankBottomRow(int rows);
  // When the cursor is on the bottom row, scrolls the screen up one row so
  // that the cursor's row (moved with its text) is above it; elsewhere the
  // cursor stays.
  void LeaveBottomRow();
  bool labelLineShown = false;  // hidden when the program starts

  // Draws again what was drawn since the last line end, from the start of its
  // first row on the row where the cursor now is (the rows of it above the
  // cursor's first), blanks the rest of the screen, draws the label line
  // again when it is shown (on the bottom of `rows`), and puts the cursor
  // back at its place in the text: "MODEL FILE? hel" with the cursor after
  // "hel" reads so again, on the terminal's current row.
  void Redraw(int rows);

 private:
  // The rows kept for Redraw: a prompt and a line of 255 characters take 5.
  static constexpr int kKeptRows = 8;

  // On to the first column of the next row, within what Redraw draws again.
  void Wrap();
  void Forget();

  int column_ = 0;
  int terminalWidth_ = kWidth;  // the terminal's width, 80 at most
  // What was drawn since the last line end, by rows from the first one kept;
  // row_ is the cursor's row among them, lengths_ the cells drawn per row.
  unsigned char cells_[kKeptRows][kWidth] = {};
  int lengths_[kKeptRows] = {};
  int row_ = 0;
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

// The PC character (128 to 255) whose glyph is the Unicode character
// `codePoint` (130 for U+00E9 "é"), or -1 when the PC has no such character.
int PcCodeOf(char32_t codePoint);

// Reads one key from the installed terminal (a platform::Key code). A
// character typed on the terminal beyond ASCII becomes its PC character, or
// kKeyOther when the PC has none. Redirected input bytes stay as they are.
int ReadKeyboardKey();

}  // namespace pepchain::textio
