// Fuzz target for formatted print statements: arbitrary format texts with a
// few Int16, Real and string items, printed to a capturing target.
//
// Input layout: byte 0 gives the number of items (0 to 7); each item then
// takes 5 bytes (a kind byte and 4 value bytes); the rest is the format text.
// A run-time error ends the statement, as it ends the program's statements;
// anything else (a crash, a sanitizer report, a broken invariant) is a fault.
//
// Invariants checked besides memory safety:
//   - a numeric field's text is exactly the field's width unless it starts
//     with the overflow mark "%";
//   - an Int16 and a Real of the same value give the same field text;
//   - a statement run twice writes the same bytes both times.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "support/capture_target.hpp"
#include "textio/errors.hpp"
#include "textio/fixed_field.hpp"
#include "textio/print.hpp"
#include "textio/statement.hpp"

namespace {

using namespace pepchain;
using namespace pepchain::textio;

using pepchain::testing::CaptureTarget;

// Every Real that the program can print is finite.
Real FiniteReal(std::uint32_t bits) {
  if ((bits & 0x7f800000u) == 0x7f800000u) bits &= ~0x40000000u;
  Real value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A numeric field of 1 to 24 positions chosen by one byte.
FieldSpec SomeNumericField(std::uint8_t b) {
  FieldSpec field;
  field.kind = FieldSpec::Kind::kNumeric;
  field.intPositions = b % 25;
  field.hasPoint = (b & 0x80) != 0 && field.intPositions < 24;
  field.decimals = field.hasPoint ? (b >> 3) % (24 - field.intPositions) : 0;
  if (field.Width() == 0) field.intPositions = 1;  // a format has no empty field
  return field;
}

void CheckField(const PrintValue& value, const FieldSpec& field) {
  const FieldText laid = FormatNumericField(value, field);
  const std::string_view text = laid.View();
  if (text.empty()) std::abort();
  if (text[0] != '%' && text.size() != field.Width()) std::abort();
  if (text[0] == '%' && text.size() <= field.Width()) std::abort();
}

std::string RunStatement(std::string_view format, const PrintValue* items, int count) {
  CaptureTarget out;
  Statement().target = &out;
  try {
    SetPrintFormat(format);
    for (int i = 0; i < count; ++i) PrintItem(items[i], Separator::kNothing);
    EndStatement();
  } catch (const RunTimeError& error) {
    if (error.number != 5 && error.number != 13) std::abort();
    AbandonStatement();
  }
  return out.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int count = data[0] % 8;
  std::size_t pos = 1;
  PrintValue items[8];
  std::string strings[8];
  int made = 0;
  for (; made < count && pos + 5 <= size; ++made, pos += 5) {
    const std::uint8_t kind = data[pos];
    std::uint32_t bits = 0;
    std::memcpy(&bits, data + pos + 1, 4);
    switch (kind % 3) {
      case 0: {
        const auto v = static_cast<Int16>(bits & 0xffff);
        items[made] = PrintValue::Number(v);
        const FieldSpec field = SomeNumericField(static_cast<std::uint8_t>(bits >> 16));
        CheckField(items[made], field);
        if (FormatNumericField(items[made], field).View() !=
            FormatNumericField(PrintValue::Number(Real{static_cast<float>(v)}), field).View()) {
          std::abort();
        }
        break;
      }
      case 1:
        items[made] = PrintValue::Number(FiniteReal(bits));
        CheckField(items[made], SomeNumericField(kind));
        break;
      default:
        strings[made].assign(reinterpret_cast<const char*>(data + pos + 1), (kind >> 2) % 5);
        items[made] = PrintValue::Text(strings[made]);
        break;
    }
  }
  const std::string_view format(reinterpret_cast<const char*>(data + pos), size - pos);
  const std::string first = RunStatement(format, items, made);
  // The same statement again: nothing of the first may carry over.
  if (RunStatement(format, items, made) != first) std::abort();
  return 0;
}
