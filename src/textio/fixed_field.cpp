// Fixed-field formatting: scanning the format into literals and fields, and
// the layout of one numeric or string field.
//
// Numbers go through the same digit strings as free-format text: a Real's
// DecimalDigits (at most 16 significant digits), an Int16's exact digits.
// A field rounds them once, at its last decimal place, and only then lays
// them out, so no rounding to 7 digits happens on the way.
//
// Only "#", ".", and the backslash pair have a meaning here. The characters
// that could also carry one ("!", "&", "+", "_", doubled "$" or "*", a ","
// among the "#", a run of "^" or a "-" after a field) are copied unchanged
// as literals: no format of the program uses them, and treating them as
// text keeps every format's output predictable.
#include "textio/fixed_field.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "textio/errors.hpp"
#include "textio/number_text.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

using errors::kIllegalFunctionCall;
using errors::kTypeMismatch;

// A numeric field may take at most this many positions, point and decimals
// included.
constexpr std::size_t kMaxNumericPositions = 24;

// Constant-initialized: reaching it costs no first-use check.
PrintFormat theFormat;

PrintFormat& TheFormat() {
  return theFormat;
}

bool IsTooWide(const FieldSpec& field) {
  return field.kind == FieldSpec::Kind::kNumeric && field.Width() > kMaxNumericPositions;
}

std::size_t CountRun(std::string_view text, std::size_t pos, char c) {
  std::size_t n = 0;
  while (pos + n < text.size() && text[pos + n] == c) ++n;
  return n;
}

// Whether a field may begin with this character; every other one is a
// literal.
bool MayBeginField(char c) {
  return c == '#' || c == '.' || c == '\\';
}

// The field that begins at `pos`: a numeric one ("###", "##.#", ".##",
// "##.") or a string one ("\ \", "\\"). Returns false when the character
// there is a literal; otherwise fills `field` and sets `end` to the position
// after the field. A backslash that no second backslash closes after blanks
// alone is a literal. A numeric field may come out wider than a field can be:
// the scan raises that error once the literals before it are written.
bool ReadField(std::string_view text, std::size_t pos, FieldSpec& field, std::size_t& end) {
  const char first = text[pos];
  if (first == '\\') {
    const std::size_t blanks = CountRun(text, pos + 1, ' ');
    const std::size_t close = pos + 1 + blanks;
    if (close >= text.size() || text[close] != '\\') return false;
    end = close + 1;
    field = FieldSpec{};
    field.kind = FieldSpec::Kind::kString;
    field.width = 2 + blanks;
    return true;
  }
  if (first != '#' && first != '.') return false;
  const std::size_t intPositions = CountRun(text, pos, '#');
  std::size_t next = pos + intPositions;
  const bool hasPoint = next < text.size() && text[next] == '.';
  if (intPositions == 0 && !(hasPoint && next + 1 < text.size() && text[next + 1] == '#')) {
    return false;  // a "." not followed by "#"
  }
  std::size_t decimals = 0;
  if (hasPoint) {
    decimals = CountRun(text, next + 1, '#');
    next += 1 + decimals;
  }
  end = next;
  field = FieldSpec{};
  field.kind = FieldSpec::Kind::kNumeric;
  field.intPositions = static_cast<int>(intPositions);
  field.hasPoint = hasPoint;
  field.decimals = static_cast<int>(decimals);
  return true;
}

// The next field at or after `pos`: returns where it begins, and fills `field`
// and `end` (the position after it); returns the text's size when only
// literals are left.
std::size_t FindField(std::string_view text, std::size_t pos, FieldSpec& field, std::size_t& end) {
  for (;; ++pos) {
    while (pos < text.size() && !MayBeginField(text[pos])) ++pos;
    if (pos == text.size() || ReadField(text, pos, field, end)) return pos;
  }
}

}  // namespace

namespace {

// The exact decimal digits of an Int16's magnitude: -305 -> ('-', "305", 0).
Digits Int16Digits(Int16 value) {
  Digits digits;
  digits.sign = value < 0 ? '-' : ' ';
  char buffer[8];
  char* const end = buffer + sizeof buffer;
  const char* const first = PutIntegerDigitsBefore(end, MagnitudeOf(value));
  digits.count = static_cast<int>(end - first);
  std::memcpy(digits.digit, first, static_cast<std::size_t>(digits.count));
  return digits;
}

Digits Zero() {
  Digits zero;
  zero.digit[0] = '0';
  zero.count = 1;
  return zero;
}

bool IsZero(const Digits& digits) {
  return digits.digit[0] == '0';
}

// Rounds half up at the place 10^-decimals: ("20625", -4) at 3 decimals ->
// ("2063", -3); ("4", -4) at 3 decimals -> zero; ("5", -4) -> ("1", -3).
// RoundDigits counts significant digits, so the place becomes a count: the
// digits from d1 down to that place.
Digits RoundAtDecimals(const Digits& digits, int decimals) {
  if (IsZero(digits)) return Zero();
  const int keep = digits.exponent + digits.count + decimals;
  if (keep < 0) return Zero();  // even the first dropped digit is an implied 0
  const Digits rounded = RoundDigits(digits, keep);
  return IsZero(rounded) ? Zero() : rounded;
}

void Append(FieldText& out, char c) {
  out.text[out.length++] = c;
}

// Appends the digits at the places 10^highPlace down to 10^lowPlace, with "0"
// for the places outside the digit string: ("2063", -3) from 0 down to -3
// appends "2063", from 1 down to 0 "02", from -1 down to -5 "06300".
void AppendPlaces(FieldText& out, const Digits& digits, int highPlace, int lowPlace) {
  // d1, at index 0, is the digit at the place exponent + count - 1.
  int i = digits.exponent + digits.count - 1 - highPlace;
  for (int place = highPlace; place >= lowPlace; --place, ++i) {
    Append(out, i >= 0 && i < digits.count ? digits.digit[i] : '0');
  }
}

// "%", a blank or "-", then the digits with the point after the first
// `before` of them and `decimals` after it, "E" and the signed exponent in at
// least two digits: 1e8 with 3 and 3 -> "% 100.000E+06".
FieldText ExponentialField(const Digits& exact, bool negative, int before, int decimals,
                           bool hasPoint) {
  const Digits rounded = RoundDigits(exact, before + decimals);
  const int exponent = rounded.exponent + rounded.count - before;
  FieldText out;
  Append(out, '%');
  Append(out, negative ? '-' : ' ');
  auto digitAt = [&](int i) { return i < rounded.count ? rounded.digit[i] : '0'; };
  for (int i = 0; i < before; ++i) Append(out, digitAt(i));
  if (hasPoint) {
    Append(out, '.');
    for (int i = before; i < before + decimals; ++i) Append(out, digitAt(i));
  }
  Append(out, 'E');
  Append(out, exponent >= 0 ? '+' : '-');
  const int magnitude = exponent >= 0 ? exponent : -exponent;
  if (magnitude >= 100) Append(out, static_cast<char>('0' + magnitude / 100));
  Append(out, static_cast<char>('0' + magnitude / 10 % 10));
  Append(out, static_cast<char>('0' + magnitude % 10));
  return out;
}

}  // namespace

std::vector<FieldPlace> FieldsOf(std::string_view formatText) {
  std::vector<FieldPlace> fields;
  for (std::size_t pos = 0;;) {
    FieldSpec field;
    std::size_t end = 0;
    const std::size_t start = FindField(formatText, pos, field, end);
    if (start == formatText.size()) return fields;
    fields.push_back(FieldPlace{start, end, field});
    if (IsTooWide(field)) return fields;
    pos = end;
  }
}

void SetPrintFormat(std::string_view formatText) {
  PrintFormat& format = TheFormat();
  format.copy.assign(formatText);
  format.text = format.copy;
  format.remaining = format.text.size();
  format.pending.reset();
  format.fieldSeen = false;
  Statement().formatActive = true;
}

namespace {

// What ScanToNextField does. Each formatted item scans twice (on a new pass
// to its field, and after it on to the next), so PrintFormattedItem has the
// scan inline.
[[gnu::always_inline]] inline void ScanOn(PrintFormat& format, OutputTarget& target) {
  format.pending.reset();
  const std::string_view text = format.text;
  const std::size_t start = format.Position();
  FieldSpec field;
  std::size_t end = 0;
  const std::size_t pos = FindField(text, start, field, end);
  // The literals up to the field or the end, as one run.
  if (pos > start) target.WriteBuffer(text.data() + start, pos - start);
  format.remaining = text.size() - pos;
  if (pos == text.size()) return;
  if (IsTooWide(field)) RaiseError(kIllegalFunctionCall);
  format.remaining = text.size() - end;
  format.pending = field;
  format.fieldSeen = true;
}

}  // namespace

void ScanToNextField(PrintFormat& format, OutputTarget& target) {
  ScanOn(format, target);
}

void PrintFormattedItem(const PrintValue& item) {
  PrintFormat& format = TheFormat();
  OutputTarget& target = CurrentTarget();
  if (!format.pending) {
    // A new pass: the literals before the first field are written now.
    if (format.text.empty()) RaiseError(kIllegalFunctionCall);
    format.remaining = format.text.size();
    format.fieldSeen = false;
    ScanOn(format, target);
    if (!format.fieldSeen) RaiseError(kIllegalFunctionCall);  // all literals, no field
  }
  const FieldSpec field = *format.pending;
  const bool isString = item.kind == ItemKind::kString;
  if ((field.kind == FieldSpec::Kind::kString) != isString) RaiseError(kTypeMismatch);
  if (isString) {
    target.WriteString(FormatStringField(item.text, field));
  } else {
    target.WriteString(FormatNumericField(item, field).View());
  }
  if (format.remaining == 0) {
    format.pending.reset();  // the field ended the format: nothing more to write
  } else {
    ScanOn(format, target);
  }
}

FieldText FormatNumericField(const PrintValue& value, const FieldSpec& field) {
  if (value.kind == ItemKind::kString) RaiseError(kTypeMismatch);
  const bool isInt16 = value.kind == ItemKind::kInt16;
  // A Real zero of either sign is not negative.
  const bool negative = isInt16 ? value.int16 < 0 : value.real < 0;
  const Digits exact = isInt16 ? Int16Digits(value.int16) : DecimalDigits(value.real);
  const int positions = field.intPositions;
  const int decimals = field.hasPoint ? field.decimals : 0;

  const Digits m = RoundAtDecimals(exact, decimals);
  const int integerDigits = IsZero(m) ? 0 : std::max(0, m.exponent + m.count);
  const int needed = integerDigits + (negative ? 1 : 0);

  FieldText out;
  if (needed <= positions) {
    // A magnitude below 1 shows a "0" before the point when there is room.
    const bool leadingZero = integerDigits == 0 && needed < positions;
    out.length = positions - needed - (leadingZero ? 1 : 0);  // the blanks it starts with
    if (negative) Append(out, '-');
    if (leadingZero) Append(out, '0');
  } else if (needed - positions <= 4) {
    Append(out, '%');
    if (negative) Append(out, '-');
  } else {
    // Far too wide: an exponential form with one digit fewer than the field
    // has positions. Fields narrower than 2 positions still show one digit.
    return ExponentialField(exact, negative, std::max(positions - 1, 1), decimals, field.hasPoint);
  }
  AppendPlaces(out, m, integerDigits - 1, 0);
  if (field.hasPoint) {
    Append(out, '.');
    AppendPlaces(out, m, -1, -decimals);
  }
  return out;
}

std::string FormatStringField(std::string_view text, const FieldSpec& field) {
  if (text.size() >= field.width) return std::string(text.substr(0, field.width));
  std::string out(text);
  out.append(field.width - text.size(), ' ');
  return out;
}

}  // namespace pepchain::textio
