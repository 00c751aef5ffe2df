// Print items on the current target: free-format text, the fit check, zones.
#include "textio/print.hpp"

#include "textio/fixed_field.hpp"
#include "textio/number_text.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

void WriteNumberWithBlank(OutputTarget& target, const NumberText& number) {
  char text[16];
  const int length = number.length + 1;
  for (int i = 0; i < number.length; ++i) text[i] = number.text[i];
  text[number.length] = ' ';
  target.FitCheck(static_cast<std::size_t>(length));
  target.WriteBuffer(text, static_cast<std::size_t>(length));
}

void MoveToNextZone(OutputTarget& target) {
  const int n = 14 - target.Column() % 14;
  const int before = target.Column();
  target.FitCheck(static_cast<std::size_t>(n + 14));
  if (target.Column() == 0 && before != 0) return;  // the fit check ended the line
  for (int i = 0; i < n; ++i) target.WriteChar(' ');
}

}  // namespace

void PrintItem(const PrintValue& item, Separator separator) {
  OutputTarget& target = CurrentTarget();
  if (Statement().formatActive) {
    PrintFormattedItem(item);
  } else {
    switch (item.kind) {
      case ItemKind::kString:
        target.FitCheck(item.text.size());
        target.WriteString(item.text);
        break;
      case ItemKind::kInt16:
        WriteNumberWithBlank(target, FreeFormatInt16(item.int16));
        break;
      case ItemKind::kReal:
        WriteNumberWithBlank(target, FreeFormatReal(item.real));
        break;
    }
  }
  switch (separator) {
    case Separator::kNothing:
      break;
    case Separator::kLineEnd:
      target.WriteLineEnd();
      EndStatement();
      break;
    case Separator::kZone:
      MoveToNextZone(target);
      break;
  }
}

}  // namespace pepchain::textio
