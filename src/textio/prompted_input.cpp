// Prompted keyboard input: the prompt, the line, its items and "Redo from
// start".
#include "textio/prompted_input.hpp"

#include "platform/platform.hpp"
#include "textio/console.hpp"
#include "textio/input_item.hpp"
#include "textio/line_editor.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

std::size_t SkipBlanks(std::string_view line, std::size_t i) {
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i;
}

// Splits an entered line into one value per variable. Every variable of a
// keyboard statement is a string, whose value is the item text. Returns false
// when the line does not fit the statement.
bool SplitLine(std::string_view line, const InputSpec& spec, std::vector<std::string>& values) {
  std::size_t position = 0;
  for (std::size_t v = 0; v < spec.variableTypes.size(); ++v) {
    ScannedItem item = ScanStringItem(line, position);
    values.push_back(std::move(item.text));
    const bool last = v + 1 == spec.variableTypes.size();
    if (last) return item.nextChar == -1;
    if (item.nextChar != ',') return false;
    position = item.next + 1;
  }
  return true;
}

void WritePrompt(const InputSpec& spec) {
  // A plain write: no fit check and no line end before it.
  ConsoleTarget& console = Console();
  console.WriteString(spec.prompt);
  if (!spec.noQuestionMark) console.WriteString("? ");
}

}  // namespace

ScannedItem ScanStringItem(std::string_view line, std::size_t position) {
  ScannedItem item;
  std::size_t i = SkipBlanks(line, position);
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    const std::size_t end = close == std::string_view::npos ? line.size() : close;
    item.text.assign(line.substr(i + 1, end - (i + 1)));
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    std::size_t end = line.find(',', i);
    if (end == std::string_view::npos) end = line.size();
    std::size_t last = end;
    while (last > i && line[last - 1] == ' ') --last;
    item.text.assign(line.substr(i, last - i));
    i = end;
  }
  i = SkipBlanks(line, i);
  item.next = i;
  item.nextChar = i < line.size() ? static_cast<unsigned char>(line[i]) : -1;
  return item;
}

void PromptedInput(const InputSpec& spec) {
  ConsoleTarget& console = Console();
  for (;;) {
    WritePrompt(spec);
    const std::string line = EditLine();
    if (!spec.keepLine) {
      console.WriteLineEnd();
      // Typed on the keyboard while standard output is redirected: the
      // screen, which shows the line, gets its line end too.
      if (!console.OnScreen() && platform::Term().StdinIsConsole()) {
        TheScreen().LineEnd();
      }
    }
    std::vector<std::string> values;
    if (SplitLine(line, spec, values)) {
      StatementState& statement = Statement();
      statement.heldValues = std::move(values);
      statement.nextHeldValue = 0;
      statement.inputSource = InputSource{InputSourceKind::kKeyboard, 0};
      return;
    }
    // Redo: nothing is kept from the refused line.
    console.WriteLineEnd();
    console.WriteString("Redo from start");
    console.WriteLineEnd();
  }
}

void InputItem(std::string& variable) {
  StatementState& s = Statement();
  if (s.inputSource.kind == InputSourceKind::kKeyboard && s.nextHeldValue < s.heldValues.size()) {
    variable = s.heldValues[s.nextHeldValue++];
  }
}

}  // namespace pepchain::textio
