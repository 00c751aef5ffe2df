// The screen model and the console print target.
#include "textio/console.hpp"

#include <string>

#include "platform/platform.hpp"

namespace pepchain::textio {
namespace {

platform::Terminal& Term() {
  return *platform::Current().terminal;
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
  if (++column_ == kWidth) LineEnd();
}

void Screen::LineEnd() {
  Term().WriteScreen("\r\n");
  column_ = 0;
}

void Screen::MoveCursor(int rowDelta, int column) {
  std::string sequence;
  if (rowDelta < 0) sequence += "\x1b[" + std::to_string(-rowDelta) + "A";
  if (rowDelta > 0) sequence += "\x1b[" + std::to_string(rowDelta) + "B";
  sequence += "\r";
  if (column > 0) sequence += "\x1b[" + std::to_string(column) + "C";
  Term().WriteScreen(sequence);
  column_ = column;
}

void Screen::Control(std::string_view bytes) {
  Term().WriteScreen(bytes);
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
}

ConsoleTarget& Console() {
  static ConsoleTarget console;
  return console;
}

void RingBell() {
  Term().WriteStdout("\a");
}

}  // namespace pepchain::textio
