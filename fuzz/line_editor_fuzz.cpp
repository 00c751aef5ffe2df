// libFuzzer target for the line editor: bytes as keys against the test
// terminal, in every combination of a console or redirected standard input
// and standard output.
//
// Input layout:
//   byte 0: bits 0-1 the console sides (0: both the console, 1: standard
//           output redirected, 2: standard input redirected, 3: both
//           redirected); bit 2 keys typed ahead (the keyboard only); bit 3
//           extended keys (the keyboard only, see below); bits 4-5 the
//           terminal's width: 80, 40, 33 or 79 columns;
//   byte 1: the length of the prompt written before the line, 0 to 99;
//   the rest: one key per byte, its own code (as a redirected byte is). With
//           extended keys on, a byte 255 takes the next byte as the index of
//           a PC key without a character code (or a pause in the typing, or
//           255 itself) in kExtendedKeys.
//
// The keys run twice: fed one at a time to a LineEditor, its state compared
// after every key, and read by EditLine from the terminal, its ending and
// output compared once it ends. Both are compared with the model below, a
// plain string edited as the key table says. Checks besides memory safety:
//   - the line is never longer than 255 characters, the cursor within it;
//   - line, cursor, insert mode and bells are those of the model after every
//     key, typed-ahead batches of 16 included;
//   - Enter returns the line, a break ends with BreakEnding, the end of the
//     keys with error 62, each exactly where the model ends, no key read
//     past it;
//   - the screen shows the prompt and the line with the cursor at its place
//     (nothing at all when neither side is the console), standard output
//     holds what it must, and the cursor is shown only while a key is
//     awaited, in the shape of the mode.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/fake_screen.hpp"
#include "support/fake_terminal.hpp"
#include "textio/console.hpp"
#include "textio/endings.hpp"
#include "textio/errors.hpp"
#include "textio/line_editor.hpp"
#include "textio/statement.hpp"

namespace {

using namespace pepchain::platform;
using pepchain::testing::FakeScreen;
using pepchain::testing::FakeTerminal;
using pepchain::testing::Glyphs;
using pepchain::testing::TrimRight;
using pepchain::textio::AbandonStatement;
using pepchain::textio::BreakEnding;
using pepchain::textio::Console;
using pepchain::textio::EditLine;
using pepchain::textio::EditOutcome;
using pepchain::textio::GlyphOf;
using pepchain::textio::LineBuffer;
using pepchain::textio::LineEditor;
using pepchain::textio::RunTimeError;
using pepchain::textio::TheScreen;

const std::uint8_t* gData = nullptr;
std::size_t gSize = 0;
const char* gRun = "";  // which of the two runs is checking

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s: %s; input:", gRun, what);
  for (std::size_t i = 0; i < gSize; ++i) std::fprintf(stderr, " %02x", gData[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

constexpr int kPause = INT_MIN;  // no key waiting after the previous one

struct ExtendedKey {
  int terminal;  // what the terminal gives
  int editor;    // what the editor gets (a character beyond ASCII as its PC code)
};
constexpr ExtendedKey kExtendedKeys[] = {
    {kKeyLeft, kKeyLeft},
    {kKeyRight, kKeyRight},
    {kKeyHome, kKeyHome},
    {kKeyEnd, kKeyEnd},
    {kKeyInsert, kKeyInsert},
    {kKeyDelete, kKeyDelete},
    {kKeyCtrlLeft, kKeyCtrlLeft},
    {kKeyCtrlRight, kKeyCtrlRight},
    {kKeyCtrlEnd, kKeyCtrlEnd},
    {kKeyCtrlBreak, kKeyCtrlBreak},
    {kKeyUp, kKeyUp},
    {kKeyDown, kKeyDown},
    {kKeyPageUp, kKeyPageUp},
    {kKeyPageDown, kKeyPageDown},
    {kKeyCtrlHome, kKeyCtrlHome},
    {kKeyCtrlPageUp, kKeyCtrlPageUp},
    {kKeyCtrlPageDown, kKeyCtrlPageDown},
    {kKeyShiftTab, kKeyShiftTab},
    {kKeyCtrl2, kKeyCtrl2},
    {kKeyCtrlPrtSc, kKeyCtrlPrtSc},
    {kKeyAltLetterOrDigit, kKeyAltLetterOrDigit},
    {kKeyF1, kKeyF1},
    {kKeyF1 + 11, kKeyF1 + 11},
    {kKeyShiftF1, kKeyShiftF1},
    {kKeyCtrlF1 + 5, kKeyCtrlF1 + 5},
    {kKeyAltF1 + 11, kKeyAltF1 + 11},
    {kKeyOther, kKeyOther},
    {kKeyOther + 9, kKeyOther + 9},
    {kKeyHostCharacter + 0xE9, 130},          // é
    {kKeyHostCharacter + 0x4E00, kKeyOther},  // no PC character
    {kKeyHostCharacter + 0x1F600, kKeyOther},
    {kPause, kPause},
};
constexpr std::size_t kExtendedCount = sizeof kExtendedKeys / sizeof kExtendedKeys[0];

struct Setup {
  bool stdinConsole;
  bool stdoutConsole;
  bool typedAhead;
  int columns;
  std::string prompt;
  std::vector<ExtendedKey> keys;  // pauses included
};

// --- The model -------------------------------------------------------------

enum class End { kNone, kEntered, kBreak, kEndOfInput };

bool Printable(int key) {
  return (key >= 32 && key <= 126) || (key >= 128 && key <= 255);
}

bool WordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool OneOf(int key, std::initializer_list<int> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

struct Model {
  std::string text;
  std::size_t cursor = 0;
  bool insert = false;
  bool labels = false;
  int bells = 0;
  std::string batch;
  End end = End::kNone;

  void Place(const std::string& s) {
    std::string next = text;
    if (insert) {
      next.insert(cursor, s);
    } else {
      next.replace(cursor, std::min(s.size(), text.size() - cursor), s);
    }
    if (next.size() > 255) {
      ++bells;
      return;
    }
    text = next;
    cursor += s.size();
  }

  void Key(int key, bool moreWaiting) {
    if (Printable(key)) {
      batch += static_cast<char>(key);
      if (moreWaiting && batch.size() < 16) return;
      Place(batch);
      batch.clear();
      return;
    }
    if (!batch.empty()) Place(batch);
    batch.clear();
    if (OneOf(key, {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26})) {
      Place(std::string(1, static_cast<char>(key)));
    } else if (OneOf(key, {13, 3, kKeyCtrlBreak, kKeyEndOfInput})) {
      cursor = text.size();
      end = key == 13 ? End::kEntered : key == kKeyEndOfInput ? End::kEndOfInput : End::kBreak;
    } else if (key == 8) {
      if (cursor > 0) {
        text.erase(--cursor, 1);
      } else if (!text.empty()) {
        text.erase(0, 1);
      }
    } else if (OneOf(key, {127, kKeyDelete})) {
      if (cursor < text.size()) text.erase(cursor, 1);
    } else if (key == 9) {
      Place(std::string(8 - cursor % 8, ' '));
    } else if (OneOf(key, {29, kKeyLeft})) {
      insert = false;
      if (cursor > 0) --cursor;
    } else if (OneOf(key, {28, kKeyRight})) {
      insert = false;
      if (cursor < text.size()) {
        ++cursor;
      } else {
        Place(" ");
      }
    } else if (OneOf(key, {11, kKeyHome})) {
      insert = false;
      cursor = 0;
    } else if (OneOf(key, {14, kKeyEnd})) {
      insert = false;
      cursor = text.size();
    } else if (OneOf(key, {2, kKeyCtrlLeft})) {
      insert = false;
      // Back over what is no word, then to the first character of the word.
      std::size_t i = cursor;
      while (i > 0 && !WordCharacter(text[i - 1])) --i;
      while (i > 0 && WordCharacter(text[i - 1])) --i;
      cursor = i;
    } else if (OneOf(key, {6, kKeyCtrlRight})) {
      insert = false;
      std::size_t i = cursor;
      while (i < text.size() && WordCharacter(text[i])) ++i;
      while (i < text.size() && !WordCharacter(text[i])) ++i;
      cursor = i;
    } else if (OneOf(key, {5, kKeyCtrlEnd})) {
      insert = false;
      text.resize(cursor);
    } else if (OneOf(key, {27, 21})) {
      insert = false;
      text.clear();
      cursor = 0;
    } else if (OneOf(key, {18, kKeyInsert})) {
      insert = !insert;
    } else if (key == 20) {
      labels = !labels;
    } else if (key == 10) {
      insert = false;
    } else if (OneOf(key, {0, 7, 12, 30, 31, kKeyCtrl2, kKeyUp, kKeyDown, kKeyPageUp, kKeyPageDown,
                           kKeyCtrlHome, kKeyCtrlPageUp, kKeyCtrlPageDown, kKeyShiftTab,
                           kKeyCtrlPrtSc, kKeyAltLetterOrDigit}) ||
               (key >= kKeyShiftF1 && key < kKeyAltF1 + 12)) {
      ++bells;
    }
    // F1 to F12 and every other key: nothing.
  }
};

// --- The terminal ------------------------------------------------------------

void Start(FakeTerminal& terminal, const Setup& setup) {
  terminal.columns = setup.columns;
  Install(&terminal, nullptr);
  Console().Reset();
  AbandonStatement();
  Console().WriteString(setup.prompt);
}

// The screen shows `shown` from the top row, each 80 columns of it over as
// many terminal rows as it takes, nothing on the row below, and the cursor
// at `cursor` (an index into `shown`).
void CheckScreen(const FakeTerminal& terminal, int columns, const std::string& shown,
                 std::size_t cursor) {
  FakeScreen screen(columns, terminal.rows);
  screen.Feed(terminal.terminalBytes);
  Check(screen.unknown.empty(), "a sequence the screen does not know");
  auto fail = [&](const char* what) {
    std::fprintf(stderr,
                 "expected \"%s\", cursor at %zu; the screen, cursor at row %d column %d:\n",
                 shown.c_str(), cursor, screen.cursorRow, screen.cursorColumn);
    for (const std::string& r : screen.Rows()) std::fprintf(stderr, "|%s|\n", r.c_str());
    Fail(what);
  };
  const int rowsPerRow = (80 + columns - 1) / columns;
  int row = 0;
  for (std::size_t start = 0; start < shown.size() || start == 0; start += 80) {
    const std::string logical = shown.substr(start, 80);
    for (std::size_t part = 0; part < logical.size() || part == 0; part += columns) {
      if (screen.Row(row) != TrimRight(Glyphs(logical.substr(part, columns))))
        fail("the screen does not show the line");
      ++row;
      if (part + columns >= logical.size()) break;
    }
  }
  if (!screen.Row(row).empty()) fail("a row left over below the line");
  const int at = static_cast<int>(cursor);
  if (screen.cursorRow != at / 80 * rowsPerRow + at % 80 / columns ||
      screen.cursorColumn != at % 80 % columns)
    fail("the screen's cursor is not at the line's cursor");
}

int Bells(const std::string& bytes) {
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\a'));
}

std::string WithoutBells(std::string bytes) {
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\a'), bytes.end());
  return bytes;
}

// --- The two runs -----------------------------------------------------------

// The editor fed key by key; its state checked after every key.
void FeedKeys(const Setup& setup) {
  gRun = "LineEditor";
  FakeTerminal terminal(setup.stdinConsole, setup.stdoutConsole);
  Start(terminal, setup);
  const bool echo = setup.stdinConsole || setup.stdoutConsole;
  LineEditor editor(echo);
  Model model;
  const std::size_t stdoutBefore = terminal.stdoutBytes.size();
  int bells = 0;
  const std::vector<ExtendedKey>& keys = setup.keys;
  for (std::size_t i = 0; i < keys.size() && model.end == End::kNone; ++i) {
    if (keys[i].editor == kPause) continue;
    const bool more = setup.stdinConsole && setup.typedAhead && i + 1 < keys.size() &&
                      keys[i + 1].editor != kPause;
    const EditOutcome outcome = editor.Feed(keys[i].editor, more);
    model.Key(keys[i].editor, more);

    const LineBuffer& line = editor.Buffer();
    Check(line.length >= 0 && line.length <= LineBuffer::kCapacity, "line length out of range");
    Check(line.cursor >= 0 && line.cursor <= line.length, "cursor outside the line");
    Check(line.Text() == model.text, "line differs from the model");
    Check(static_cast<std::size_t>(line.cursor) == model.cursor, "cursor differs from the model");
    Check(line.insertMode == model.insert, "insert mode differs from the model");
    bells += Bells(terminal.stdoutBytes.substr(stdoutBefore));
    terminal.stdoutBytes.resize(stdoutBefore);
    Check(bells == model.bells, "bells differ from the model");
    const End end = outcome == EditOutcome::kEditing   ? End::kNone
                    : outcome == EditOutcome::kEntered ? End::kEntered
                    : outcome == EditOutcome::kBreak   ? End::kBreak
                                                       : End::kEndOfInput;
    Check(end == model.end, "the line ends differently from the model");
  }
  Check(TheScreen().labelLineShown == model.labels, "label line state differs from the model");
  if (!echo) {
    Check(terminal.screenBytes.empty(), "echo with neither side the console");
    return;
  }
  // Unless keys are still waiting in a batch, the screen shows the line.
  if (model.batch.empty()) {
    const std::string before = setup.stdoutConsole ? setup.prompt : "";
    CheckScreen(terminal, setup.columns, before + model.text, before.size() + model.cursor);
  }
}

// EditLine reading the keys from the terminal, to the line's end.
void ReadLine(const Setup& setup) {
  gRun = "EditLine";
  FakeTerminal terminal(setup.stdinConsole, setup.stdoutConsole);
  terminal.typedAhead = setup.typedAhead;
  std::vector<int> editorKeys;
  for (const ExtendedKey& key : setup.keys) {
    if (key.editor == kPause) continue;
    terminal.Press(key.terminal);
    editorKeys.push_back(key.editor);
  }
  editorKeys.push_back(kKeyEndOfInput);  // what the terminal gives after the last key
  Start(terminal, setup);

  // The model, and the cursor shapes of the keys that are awaited.
  Model model;
  std::vector<CursorShape> shapes;
  std::size_t read = 0;
  while (model.end == End::kNone) {
    const std::size_t left = editorKeys.size() - 1 - read;  // keys waiting before this read
    const bool awaited = setup.stdinConsole && !(setup.typedAhead && left > 0);
    if (awaited) {
      shapes.push_back(model.insert ? CursorShape::kHalfBlock : CursorShape::kUnderline);
      shapes.push_back(CursorShape::kHidden);
    }
    const bool more = setup.stdinConsole && setup.typedAhead && left > 1;
    model.Key(editorKeys[read++], more);
  }

  End end = End::kEntered;
  std::string line;
  try {
    line = EditLine();
  } catch (const RunTimeError& error) {
    Check(error.number == 62, "an error other than 62");
    end = End::kEndOfInput;
  } catch (const BreakEnding&) {
    end = End::kBreak;
  }
  Check(end == model.end, "EditLine ends differently from the model");
  if (end == End::kEntered) Check(line == model.text, "EditLine returns another line");
  Check(line.size() <= 255, "a line longer than 255 characters");
  // No key is read past the end of the line.
  const std::size_t unread = editorKeys.size() - read;
  Check(terminal.keys.size() == (end == End::kEndOfInput ? 0 : unread - 1),
        "keys read past the end of the line");
  Check(terminal.shapes == shapes, "cursor shown otherwise than while a key is awaited");
  Check(terminal.cursor == CursorShape::kHidden, "cursor left visible");
  Check(Bells(terminal.stdoutBytes) == model.bells, "bells differ from the model");
  // Redirected standard output holds the prompt and the line, once.
  const std::string expectedStdout = setup.stdoutConsole ? "" : setup.prompt + model.text;
  Check(WithoutBells(terminal.stdoutBytes) == expectedStdout, "standard output is wrong");
  if (!setup.stdinConsole && !setup.stdoutConsole) {
    Check(terminal.screenBytes.empty(), "echo with neither side the console");
  } else {
    const std::string before = setup.stdoutConsole ? setup.prompt : "";
    CheckScreen(terminal, setup.columns, before + model.text, before.size() + model.text.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 3000) return 0;
  gData = data;
  gSize = size;
  Setup setup;
  setup.stdinConsole = (data[0] & 2) == 0;
  setup.stdoutConsole = (data[0] & 1) == 0;
  setup.typedAhead = setup.stdinConsole && (data[0] & 4) != 0;
  const bool extended = setup.stdinConsole && (data[0] & 8) != 0;
  static constexpr int kColumns[] = {80, 40, 33, 79};
  setup.columns = kColumns[(data[0] >> 4) & 3];
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < data[1] % 100; ++i) setup.prompt += alphabet[i % alphabet.size()];
  for (std::size_t i = 2; i < size; ++i) {
    if (extended && data[i] == 255 && i + 1 < size) {
      const std::size_t index = data[++i] % (kExtendedCount + 1);
      setup.keys.push_back(index < kExtendedCount ? kExtendedKeys[index] : ExtendedKey{255, 255});
    } else {
      setup.keys.push_back({data[i], data[i]});
    }
  }
  FeedKeys(setup);
  ReadLine(setup);
  return 0;
}
