// Prompted keyboard input: the prompt and "? ", one line read with the line
// editor, split into one item per variable and converted; a line that does
// not fit the statement is refused with "Redo from start" and asked again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pepchain::textio {

enum class VariableType { kString, kInt16, kReal };

struct InputSpec {
  std::string prompt;           // written before the line; empty writes nothing
  bool noQuestionMark = false;  // clear: "? " follows the prompt
  bool keepLine = false;        // clear: a line end follows the entered line
  std::vector<VariableType> variableTypes;
};

// Writes the prompt, edits and checks lines until one is accepted, and holds
// its values for InputItem; the input source becomes the keyboard.
void PromptedInput(const InputSpec& spec);

// One item of a keyboard line, from `position`: the item's text, the position
// after it, and the next significant character (-1 for the end of the line).
struct ScannedItem {
  std::string text;
  std::size_t next = 0;
  int nextChar = -1;
};
ScannedItem ScanStringItem(std::string_view line, std::size_t position);

}  // namespace pepchain::textio
