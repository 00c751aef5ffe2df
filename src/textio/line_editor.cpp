// The line editor: the key table, placing characters, the typed-ahead batch
// and the redraw.
#include "textio/line_editor.hpp"

#include <algorithm>

#include "platform/platform.hpp"
#include "textio/console.hpp"
#include "textio/endings.hpp"
#include "textio/errors.hpp"

namespace pepchain::textio {
namespace {

using namespace platform;

using platform::Term;

// What a key does; the key table in one place.
enum class Action {
  kPlace,  // the character itself is placed (printable, and the placed controls)
  kEnter,
  kBackspace,
  kDelete,
  kTab,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kWordLeft,
  kWordRight,
  kEraseToEnd,
  kEraseLine,
  kToggleInsert,
  kToggleLabels,
  kLineFeed,  // ignored, but leaves insert mode
  kBreak,
  kEndOfInput,
  kBell,
  kIgnore,
  kRedraw,  // not a key: continued after a stop, the line is drawn again
};

bool IsPrintable(int key) {
  return (key >= 32 && key <= 126) || (key >= 128 && key <= 255);
}

// The key table: the keys with a function other than being placed. Codes 0
// to 31 and 127 are what a key or its Ctrl combination produces (and what a
// redirected byte of that value does); the PC keys are their own codes.
struct KeyRow {
  int key;
  Action action;
};
constexpr KeyRow kKeyTable[] = {
    // Ctrl-A, D, O, P, Q, S, V to Z: the control character itself is placed.
    {1, Action::kPlace},
    {4, Action::kPlace},
    {15, Action::kPlace},
    {16, Action::kPlace},
    {17, Action::kPlace},
    {19, Action::kPlace},
    {22, Action::kPlace},
    {23, Action::kPlace},
    {24, Action::kPlace},
    {25, Action::kPlace},
    {26, Action::kPlace},
    {13, Action::kEnter},
    {8, Action::kBackspace},
    {127, Action::kDelete},
    {kKeyDelete, Action::kDelete},
    {9, Action::kTab},
    {29, Action::kLeft},
    {kKeyLeft, Action::kLeft},
    {28, Action::kRight},
    {kKeyRight, Action::kRight},
    {11, Action::kHome},
    {kKeyHome, Action::kHome},
    {14, Action::kEnd},
    {kKeyEnd, Action::kEnd},
    {2, Action::kWordLeft},
    {kKeyCtrlLeft, Action::kWordLeft},
    {6, Action::kWordRight},
    {kKeyCtrlRight, Action::kWordRight},
    {5, Action::kEraseToEnd},
    {kKeyCtrlEnd, Action::kEraseToEnd},
    {27, Action::kEraseLine},
    {21, Action::kEraseLine},
    {18, Action::kToggleInsert},
    {kKeyInsert, Action::kToggleInsert},
    {20, Action::kToggleLabels},
    {10, Action::kLineFeed},
    {3, Action::kBreak},
    {kKeyCtrlBreak, Action::kBreak},
    {kKeyEndOfInput, Action::kEndOfInput},
    {kKeyResumed, Action::kRedraw},
    // Ctrl-2 (the null code), Ctrl-G, Ctrl-L, Ctrl-^, Ctrl-_ and the PC keys
    // without a function here: the bell.
    {0, Action::kBell},
    {7, Action::kBell},
    {12, Action::kBell},
    {30, Action::kBell},
    {31, Action::kBell},
    {kKeyCtrl2, Action::kBell},
    {kKeyUp, Action::kBell},
    {kKeyDown, Action::kBell},
    {kKeyPageUp, Action::kBell},
    {kKeyPageDown, Action::kBell},
    {kKeyCtrlHome, Action::kBell},
    {kKeyCtrlPageUp, Action::kBell},
    {kKeyCtrlPageDown, Action::kBell},
    {kKeyShiftTab, Action::kBell},
    {kKeyCtrlPrtSc, Action::kBell},
    {kKeyAltLetterOrDigit, Action::kBell},
};

Action ActionOf(int key) {
  if (IsPrintable(key)) return Action::kPlace;
  for (const KeyRow& row : kKeyTable) {
    if (row.key == key) return row.action;
  }
  if (key >= kKeyShiftF1 && key < kKeyAltF1 + 12) return Action::kBell;  // Shift/Ctrl/Alt-Fn
  return Action::kIgnore;  // F1 to F12 and every other key
}

// The keys before whose action insert mode is cleared.
bool ClearsInsertMode(Action action) {
  switch (action) {
    case Action::kLeft:
    case Action::kRight:
    case Action::kHome:
    case Action::kEnd:
    case Action::kWordLeft:
    case Action::kWordRight:
    case Action::kEraseToEnd:
    case Action::kEraseLine:
    case Action::kLineFeed:
      return true;
    default:
      return false;
  }
}

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

LineEditor::LineEditor(bool echo) : echo_(echo), startColumn_(TheScreen().Column()) {}

EditOutcome LineEditor::Feed(int key, bool moreWaiting) {
  const Action action = ActionOf(key);
  if (IsPrintable(key)) {
    batch_ += static_cast<char>(key);
    if (moreWaiting && batch_.size() < kBatchSize) return EditOutcome::kEditing;
    PlaceBatch();
    return EditOutcome::kEditing;
  }
  PlaceBatch();
  if (ClearsInsertMode(action)) line_.insertMode = false;

  LineBuffer& l = line_;
  switch (action) {
    case Action::kPlace: {
      const char c = static_cast<char>(key);
      Place(std::string_view(&c, 1));
      break;
    }
    case Action::kBackspace:
      if (l.cursor > 0) {
        Erase(l.cursor - 1, l.cursor);
        --l.cursor;
      } else if (l.length > 0) {
        Erase(0, 1);  // at the start: the character under the cursor
      }
      break;
    case Action::kDelete:
      if (l.cursor < l.length) Erase(l.cursor, l.cursor + 1);
      break;
    case Action::kTab:
      Place(std::string(static_cast<std::size_t>(8 - l.cursor % 8), ' '));
      break;
    case Action::kLeft:
      if (l.cursor > 0) --l.cursor;
      break;
    case Action::kRight:
      if (l.cursor < l.length) {
        ++l.cursor;
      } else {
        Place(" ");
      }
      break;
    case Action::kHome:
      l.cursor = 0;
      break;
    case Action::kEnd:
      l.cursor = l.length;
      break;
    case Action::kWordLeft:
      while (l.cursor > 0 && !IsWordCharacter(l.text[l.cursor - 1])) --l.cursor;
      while (l.cursor > 0 && IsWordCharacter(l.text[l.cursor - 1])) --l.cursor;
      break;
    case Action::kWordRight:
      while (l.cursor < l.length && IsWordCharacter(l.text[l.cursor])) ++l.cursor;
      while (l.cursor < l.length && !IsWordCharacter(l.text[l.cursor])) ++l.cursor;
      break;
    case Action::kEraseToEnd:
      Erase(l.cursor, l.length);
      break;
    case Action::kEraseLine:
      Erase(0, l.length);
      l.cursor = 0;
      break;
    case Action::kToggleInsert:
      l.insertMode = !l.insertMode;
      break;
    case Action::kToggleLabels:
      ToggleLabelLine();
      break;
    case Action::kBell:
      RingBell();
      break;
    case Action::kRedraw:
      // The screen's own record of the prompt and the line, and the cursor
      // where it was in it: the shown line is still the line.
      if (echo_) TheScreen().Redraw(Term().ScreenRows());
      break;
    case Action::kEnter:
    case Action::kBreak:
    case Action::kEndOfInput:
      l.cursor = l.length;
      Show();
      return action == Action::kEnter   ? EditOutcome::kEntered
             : action == Action::kBreak ? EditOutcome::kBreak
                                        : EditOutcome::kEndOfInput;
    case Action::kLineFeed:
    case Action::kIgnore:
      break;
  }
  Show();
  return EditOutcome::kEditing;
}

void LineEditor::PlaceBatch() {
  if (batch_.empty()) return;
  Place(batch_);
  batch_.clear();
  Show();
}

void LineEditor::Place(std::string_view characters) {
  LineBuffer& l = line_;
  const int n = static_cast<int>(characters.size());
  const int newLength = l.insertMode ? l.length + n : std::max(l.length, l.cursor + n);
  if (newLength > LineBuffer::kCapacity) {
    RingBell();
    return;
  }
  char* at = l.text.data() + l.cursor;
  if (l.insertMode) std::copy_backward(at, l.text.data() + l.length, l.text.data() + newLength);
  std::copy(characters.begin(), characters.end(), at);
  l.length = newLength;
  l.cursor += n;
}

void LineEditor::Erase(int from, int to) {
  LineBuffer& l = line_;
  std::copy(l.text.data() + to, l.text.data() + l.length, l.text.data() + from);
  l.length -= to - from;
}

void LineEditor::ToggleLabelLine() {
  Screen& screen = TheScreen();
  screen.labelLineShown = !screen.labelLineShown;
  if (!echo_) return;
  const int rows = Term().ScreenRows();
  if (screen.labelLineShown) {
    // The line may reach down to the bottom row: make room above it first.
    MoveShownCursor(deepest_);
    screen.LeaveBottomRow();
    Term().ReserveBottomRow(true);
    screen.DrawLabelLine(rows);
  } else {
    Term().ReserveBottomRow(false);
    screen.BlankBottomRow(rows);
  }
}

void LineEditor::Show() {
  if (!echo_) return;
  const std::string_view now = line_.Text();
  const std::size_t common = std::min(now.size(), shown_.size());
  const std::size_t first = static_cast<std::size_t>(
      std::mismatch(now.begin(), now.begin() + common, shown_.begin()).first - now.begin());
  const std::size_t end = std::max(now.size(), shown_.size());
  if (first < end) {
    MoveShownCursor(static_cast<int>(first));
    Screen& screen = TheScreen();
    for (std::size_t i = first; i < now.size(); ++i) screen.Put(static_cast<unsigned char>(now[i]));
    for (std::size_t i = std::max(first, now.size()); i < shown_.size(); ++i) screen.Put(' ');
    shownCursor_ = static_cast<int>(end);
    deepest_ = std::max(deepest_, shownCursor_);
    shown_.assign(now);
  }
  MoveShownCursor(line_.cursor);
}

void LineEditor::MoveShownCursor(int index) {
  if (index == shownCursor_) return;
  const int from = startColumn_ + shownCursor_;
  const int to = startColumn_ + index;
  TheScreen().MoveCursor(to / Screen::kWidth - from / Screen::kWidth, to % Screen::kWidth);
  shownCursor_ = index;
}

std::string EditLine() {
  Terminal& terminal = Term();
  ConsoleTarget& console = Console();
  const bool keyboard = terminal.StdinIsConsole();
  // Nothing is echoed when neither side is the console.
  const bool echo = keyboard || console.OnScreen();
  if (echo) TheScreen().SetTerminalWidth(terminal.ScreenColumns());
  LineEditor editor(echo);
  for (;;) {
    // The cursor shows while a key is awaited; keys already waiting are
    // taken without showing it.
    const bool awaited = keyboard && !terminal.KeyWaiting();
    if (awaited) {
      terminal.SetCursorShape(editor.Buffer().insertMode ? CursorShape::kHalfBlock
                                                         : CursorShape::kUnderline);
    }
    const int key = ReadKeyboardKey();
    if (awaited) terminal.SetCursorShape(CursorShape::kHidden);
    // Redirected input is placed byte by byte: it never forms a batch.
    const bool moreWaiting = keyboard && terminal.KeyWaiting();
    const EditOutcome outcome = editor.Feed(key, moreWaiting);
    if (outcome == EditOutcome::kEditing) continue;

    // Standard output holds the line as it would stand on the screen.
    const std::string line(editor.Buffer().Text());
    if (!console.OnScreen()) console.WriteString(line);
    if (outcome == EditOutcome::kBreak) EndOnBreak();
    if (outcome == EditOutcome::kEndOfInput) RaiseError(errors::kInputPastEndOfFile);
    return line;
  }
}

}  // namespace pepchain::textio
