// The screen model and the console print target.
#include "textio/console.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/platform.hpp"

namespace pepchain::textio {
namespace {

using platform::Term;

constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";

// The cursor to the first column of row `row` (from 1), then that row blanked.
std::string ToBlankRow(int row) {
  return "\033[" + std::to_string(row) + ";1H\033[2K";
}

// The PC character set: glyphs of the control codes 0-31, then 127-255.
constexpr const char* kLowGlyphs[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                        "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                        "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr const char* kHighGlyphs[129] = {
    "⌂", "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê",     "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö",     "Ü", "¢", "£", "¥", "₧", "ƒ", "á",
    "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬",     "½", "¼", "¡", "«", "»", "░", "▒",
    "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗",     "╝", "╜", "╛", "┐", "└", "┴", "┬",
    "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",     "═", "╬", "╧", "╨", "╤", "╥", "╙",
    "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌",     "▐", "▀", "α", "ß", "Γ", "π", "Σ",
    "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε",     "∩", "≡", "±", "≥", "≤", "⌠", "⌡",
    "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0"};

}  // namespace

std::string_view GlyphOf(unsigned char c) {
  static char ascii[128][2];
  if (c < 32) return kLowGlyphs[c];
  if (c >= 127) return kHighGlyphs[c - 127];
  ascii[c][0] = static_cast<char>(c);
  return {ascii[c], 1};
}

void Screen::Put(unsigned char c) {
  Term().WriteScreen(GlyphOf(c));
  cells_[row_][column_] = c;
  lengths_[row_] = std::max(lengths_[row_], column_ + 1);
  if (++column_ == kWidth) {
    Wrap();
  } else if (column_ % terminalWidth_ == 0) {
    // A narrower terminal's row is full: go to the next row now, as after the
    // 80th column, so that the terminal never holds a deferred wrap that a
    // cursor move or a saved cursor would lose.
    Term().WriteScreen("\r\n");
  }
}

void Screen::Wrap() {
  Term().WriteScreen("\r\n");
  column_ = 0;
  if (row_ + 1 < kKeptRows) {
    ++row_;
    return;
  }
  // The first kept row is dropped; Redraw draws from the next one.
  for (int r = 1; r < kKeptRows; ++r) {
    std::copy(std::begin(cells_[r]), std::end(cells_[r]), std::begin(cells_[r - 1]));
    lengths_[r - 1] = lengths_[r];
  }
  lengths_[kKeptRows - 1] = 0;
}

void Screen::Forget() {
  row_ = 0;
  for (int& length : lengths_) length = 0;
}

void Screen::LineEnd() {
  Term().WriteScreen("\r\n");
  column_ = 0;
  Forget();
}

void Screen::ResetColumn() {
  column_ = 0;
  Forget();
}

void Screen::MoveCursor(int rowDelta, int column) {
  // A row of 80 takes `rowsPerRow` terminal rows; within it, column c lies on
  // its terminal row c / width.
  const int width = terminalWidth_;
  const int rowsPerRow = (kWidth + width - 1) / width;
  const int fromRow = column_ / width;
  const int down = rowDelta * rowsPerRow + column / width - fromRow;
  std::string sequence;
  if (down < 0) sequence += "\x1b[" + std::to_string(-down) + "A";
  if (down > 0) sequence += "\x1b[" + std::to_string(down) + "B";
  sequence += "\r";
  if (column % width > 0) sequence += "\x1b[" + std::to_string(column % width) + "C";
  Term().WriteScreen(sequence);
  column_ = column;
  row_ = std::clamp(row_ + rowDelta, 0, kKeptRows - 1);
}

void Screen::Redraw(int rows) {
  // Up to the start of the first kept row (nothing else can be known about
  // where the text now stands), the rest of the screen blanked.
  const int width = terminalWidth_;
  const int rowsPerRow = (kWidth + width - 1) / width;
  const int up = row_ * rowsPerRow + column_ / width;
  char move[16];
  std::snprintf(move, sizeof move, "\x1b[%dA", up);
  if (up > 0) Term().WriteScreen(move);
  Term().WriteScreen("\r");
  if (labelLineShown) {
    // The scrolling region as the label line needs it, whatever the
    // terminal was given meanwhile: the bottom row given back, the screen
    // blanked, the text kept off the bottom row, the row reserved again.
    Term().ReserveBottomRow(false);
    Term().WriteScreen("\x1b[J");
    LeaveBottomRow();
    Term().ReserveBottomRow(true);
  } else {
    Term().WriteScreen("\x1b[J");
  }
  // The rows before the cursor's last one are full (the text wrapped past
  // them); the last is drawn as far as it was drawn.
  const int cursorRow = row_;
  const int cursorColumn = column_;
  int last = row_;
  while (last + 1 < kKeptRows && lengths_[last + 1] > 0) ++last;
  row_ = 0;
  column_ = 0;
  for (int r = 0; r <= last; ++r) {
    const int length = r < last ? kWidth : lengths_[r];
    for (int c = 0; c < length; ++c) Put(c < lengths_[r] ? cells_[r][c] : ' ');
  }
  MoveCursor(cursorRow - row_, cursorColumn);
  if (labelLineShown) DrawLabelLine(rows);
}

void Screen::Control(std::string_view bytes) {
  Term().WriteScreen(bytes);
}

void Screen::SetTerminalWidth(int columns) {
  terminalWidth_ = columns >= 1 && columns < kWidth ? columns : kWidth;
}

void Screen::DrawLabelLine(int rows) {
  // Ten keys of 8 columns: the number, then the key's text (none is ever
  // assigned) as a reverse-video field up to the column before the next key.
  std::string bytes = std::string(kSaveCursor) + ToBlankRow(rows);
  for (int key = 1; key <= 10 && 8 * key - 1 <= terminalWidth_; ++key) {
    const std::string number = std::to_string(key);
    bytes += number + "\x1b[7m" + std::string(7 - number.size(), ' ') + "\x1b[m";
    if (key < 10) bytes += ' ';
  }
  bytes += kRestoreCursor;
  Term().WriteScreen(bytes);
}

void Screen::BlankBottomRow(int rows) {
  Term().WriteScreen(std::string(kSaveCursor) + ToBlankRow(rows) + std::string(kRestoreCursor));
}

void Screen::LeaveBottomRow() {
  // Index (down one row, scrolling at the bottom), then up one row.
  Term().WriteScreen("\033D\033[A");
}

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

int ConsoleTarget::Column() const {
  return onScreen_ ? TheScreen().Column() : counter_;
}

void ConsoleTarget::WriteLineEnd() {
  if (onScreen_) {
    TheScreen().LineEnd();
  } else {
    Term().WriteStdout("\r\n");
    counter_ = 0;
  }
}

void ConsoleTarget::WriteChar(unsigned char c) {
  const char byte = static_cast<char>(c);
  WriteBuffer(&byte, 1);
}

void ConsoleTarget::WriteBuffer(const char* data, std::size_t n) {
  // Runs of ordinary characters go out in one write each: nothing is held
  // back past the call. A CR or LF inside the text is a line end.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    const bool lineEnd = i < n && (data[i] == '\r' || data[i] == '\n');
    if (i < n && !lineEnd) continue;
    if (i > start) {
      if (onScreen_) {
        for (std::size_t j = start; j < i; ++j)
          TheScreen().Put(static_cast<unsigned char>(data[j]));
      } else {
        Term().WriteStdout(std::string_view(data + start, i - start));
        counter_ += static_cast<int>(i - start);
      }
    }
    if (lineEnd) WriteLineEnd();
    start = i + 1;
  }
}

void ConsoleTarget::Reset() {
  onScreen_ = Term().StdoutIsConsole();
  counter_ = 0;
  TheScreen().ResetColumn();
  TheScreen().labelLineShown = false;
  TheScreen().SetTerminalWidth(Term().ScreenColumns());
}

ConsoleTarget& Console() {
  static ConsoleTarget console;
  return console;
}

void RingBell() {
  Term().WriteStdout("\a");
}

int PcCodeOf(char32_t codePoint) {
  if (codePoint < 0x80 || codePoint > 0xFFFF) return -1;  // every PC glyph is in the basic plane
  char utf8[3];
  std::size_t n = 0;
  if (codePoint < 0x800) {
    utf8[n++] = static_cast<char>(0xC0 | (codePoint >> 6));
  } else {
    utf8[n++] = static_cast<char>(0xE0 | (codePoint >> 12));
    utf8[n++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  }
  utf8[n++] = static_cast<char>(0x80 | (codePoint & 0x3F));
  const std::string_view glyph(utf8, n);
  for (int c = 128; c <= 255; ++c) {
    if (GlyphOf(static_cast<unsigned char>(c)) == glyph) return c;
  }
  return -1;
}

int ReadKeyboardKey() {
  const int key = Term().ReadKey();
  if (key < platform::kKeyHostCharacter) return key;
  const int code = PcCodeOf(static_cast<char32_t>(key - platform::kKeyHostCharacter));
  return code >= 0 ? code : platform::kKeyOther;
}

}  // namespace pepchain::textio
