// A small terminal for tests: interprets the bytes the program sends to the
// terminal device (UTF-8 glyphs, CR, LF, and the few escape sequences the
// screen uses) onto a grid of cells, so that a test can read the rows and the
// cursor as a person would see them. Like xterm, a character written into
// the last column leaves the cursor there until the next character wraps it.
// A sequence it does not know is recorded in `unknown`, for the test to check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pepchain::testing {

// Text as the screen shows it: each byte as its PC glyph ("\x01" -> "☺").
std::string Glyphs(std::string_view text);
// A screen row as FakeScreen::Row gives it: trailing blanks removed.
std::string TrimRight(std::string s);

class FakeScreen {
 public:
  explicit FakeScreen(int columns = 80, int rows = 25);

  void Feed(std::string_view bytes);

  // Row r (from 0) as text, trailing blanks removed.
  std::string Row(int r) const;
  // Every row up to the last one that is not blank.
  std::vector<std::string> Rows() const;

  int cursorRow = 0;
  int cursorColumn = 0;
  std::string unknown;

 private:
  void PutGlyph(const std::string& glyph);
  void LineFeed();
  void Csi(std::string_view parameters, char final);

  int columns_;
  int rows_;
  std::vector<std::vector<std::string>> cells_;
  bool pendingWrap_ = false;
  int top_ = 0;
  int bottom_;
  int savedRow_ = 0;
  int savedColumn_ = 0;
};

}  // namespace pepchain::testing
