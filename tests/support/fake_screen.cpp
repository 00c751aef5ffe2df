// The test terminal's interpreter.
#include "support/fake_screen.hpp"

#include <algorithm>
#include <cstdlib>

#include "textio/console.hpp"

namespace pepchain::testing {
namespace {

std::vector<int> NumbersOf(std::string_view parameters) {
  std::vector<int> numbers;
  std::string current;
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(current.empty() ? 0 : std::atoi(current.c_str()));
      current.clear();
    } else {
      current += c;
    }
  }
  numbers.push_back(current.empty() ? 0 : std::atoi(current.c_str()));
  return numbers;
}

}  // namespace

std::string Glyphs(std::string_view text) {
  std::string glyphs;
  for (char c : text) glyphs += textio::GlyphOf(static_cast<unsigned char>(c));
  return glyphs;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

FakeScreen::FakeScreen(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(rows), std::vector<std::string>(columns, " ")),
      bottom_(rows - 1) {}

void FakeScreen::Feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      cursorColumn = 0;
      pendingWrap_ = false;
      ++i;
    } else if (b == '\n') {
      LineFeed();
      ++i;
    } else if (b == '\a') {
      ++i;
    } else if (b == 0x1b) {
      if (i + 1 >= bytes.size()) {
        unknown += "ESC at end;";
        return;
      }
      const char next = bytes[i + 1];
      if (next == '7') {
        savedRow_ = cursorRow;
        savedColumn_ = cursorColumn;
        i += 2;
      } else if (next == '8') {
        cursorRow = savedRow_;
        cursorColumn = savedColumn_;
        pendingWrap_ = false;
        i += 2;
      } else if (next == 'D') {
        LineFeed();
        i += 2;
      } else if (next == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 ||
                                    static_cast<unsigned char>(bytes[j]) > 0x7e)) {
          ++j;
        }
        if (j >= bytes.size()) {
          unknown += "unended CSI;";
          return;
        }
        Csi(bytes.substr(i + 2, j - (i + 2)), bytes[j]);
        i = j + 1;
      } else {
        unknown += std::string("ESC ") + next + ";";
        i += 2;
      }
    } else if (b < 0x20 || b == 0x7f) {
      unknown += "control " + std::to_string(b) + ";";
      ++i;
    } else {
      std::size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
      n = std::min(n, bytes.size() - i);
      PutGlyph(std::string(bytes.substr(i, n)));
      i += n;
    }
  }
}

void FakeScreen::PutGlyph(const std::string& glyph) {
  if (pendingWrap_) {
    cursorColumn = 0;
    LineFeed();
  }
  cells_[static_cast<std::size_t>(cursorRow)][static_cast<std::size_t>(cursorColumn)] = glyph;
  if (cursorColumn == columns_ - 1) {
    pendingWrap_ = true;
  } else {
    ++cursorColumn;
  }
}

void FakeScreen::LineFeed() {
  pendingWrap_ = false;
  if (cursorRow == bottom_) {
    cells_.erase(cells_.begin() + top_);
    cells_.insert(cells_.begin() + bottom_, std::vector<std::string>(columns_, " "));
  } else if (cursorRow < rows_ - 1) {
    ++cursorRow;
  }
}

void FakeScreen::Csi(std::string_view parameters, char final) {
  const std::vector<int> n = NumbersOf(parameters);
  const int count = std::max(n[0], 1);
  if (!parameters.empty() && (parameters[0] == '?' || parameters.back() == ' ')) {
    return;  // modes and cursor shapes do not change the cells
  }
  pendingWrap_ = false;
  switch (final) {
    case 'A':
      cursorRow = std::max(cursorRow - count, cursorRow >= top_ ? top_ : 0);
      break;
    case 'B':
      cursorRow = std::min(cursorRow + count, cursorRow <= bottom_ ? bottom_ : rows_ - 1);
      break;
    case 'C':
      cursorColumn = std::min(cursorColumn + count, columns_ - 1);
      break;
    case 'D':
      cursorColumn = std::max(cursorColumn - count, 0);
      break;
    case 'H':
      cursorRow = std::clamp(std::max(n[0], 1) - 1, 0, rows_ - 1);
      cursorColumn = std::clamp((n.size() > 1 ? std::max(n[1], 1) : 1) - 1, 0, columns_ - 1);
      break;
    case 'J': {  // erase below (0), above (1) or all (2)
      for (int r = 0; r < rows_; ++r) {
        auto& row = cells_[static_cast<std::size_t>(r)];
        for (int c = 0; c < columns_; ++c) {
          const bool below = r > cursorRow || (r == cursorRow && c >= cursorColumn);
          const bool above = r < cursorRow || (r == cursorRow && c <= cursorColumn);
          if (n[0] == 2 || (n[0] == 1 ? above : below))
            row[static_cast<std::size_t>(c)].assign(1, ' ');
        }
      }
      break;
    }
    case 'K': {
      auto& row = cells_[static_cast<std::size_t>(cursorRow)];
      const int from = n[0] == 2 || n[0] == 1 ? 0 : cursorColumn;
      const int to = n[0] == 1 ? cursorColumn + 1 : columns_;
      for (int c = from; c < to; ++c) row[static_cast<std::size_t>(c)].assign(1, ' ');
      break;
    }
    case 'r':
      top_ = parameters.empty() ? 0 : std::max(n[0], 1) - 1;
      bottom_ = n.size() > 1 && n[1] > 0 ? std::min(n[1], rows_) - 1 : rows_ - 1;
      cursorRow = 0;
      cursorColumn = 0;
      break;
    case 'm':
      break;  // colours and reverse video do not change the text
    default:
      unknown += "CSI " + std::string(parameters) + final + ";";
  }
}

std::string FakeScreen::Row(int r) const {
  if (r < 0 || r >= rows_) return "";
  const auto& row = cells_[static_cast<std::size_t>(r)];
  std::size_t end = row.size();
  while (end > 0 && row[end - 1] == " ") --end;
  std::string text;
  for (std::size_t c = 0; c < end; ++c) text += row[c];
  return text;
}

std::vector<std::string> FakeScreen::Rows() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.push_back(Row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace pepchain::testing
