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
//
// The scan's rules are applied to the text of a format once: SetPrintFormat
// keeps the fields it found with the text, for the few formats used last,
// and the scans of later statements with the same text take them from there.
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

// The fields of a format text in the order the scan finds them: from the
// start, and again from the end of each field. The list ends at a field too
// wide to use, since reaching it ends the statement.
struct FormatLayout {
  std::string text;  // the private copy that PrintFormat::text views
  std::vector<FieldPlace> stops;
  // Where only literals are left: the end of the last field, or of the text
  // when there is none; npos when the list ends at a field too wide.
  std::size_t literalsToTheEnd = 0;
  std::uint64_t lastUse = 0;  // 0: the slot holds no layout yet
};

namespace {

// The layouts of the formats used most recently; the program has three.
std::array<FormatLayout, 4> knownLayouts;
std::uint64_t layoutUses = 0;

void FindStops(FormatLayout& layout) {
  layout.stops.clear();
  const std::string_view text = layout.text;
  std::size_t pos = 0;
  for (;;) {
    FieldSpec field;
    std::size_t end = 0;
    const std::size_t start = FindField(text, pos, field, end);
    if (start == text.size()) {
      layout.literalsToTheEnd = pos;
      return;
    }
    layout.stops.push_back(FieldPlace{start, end, field});
    if (IsTooWide(field)) {
      layout.literalsToTheEnd = std::string_view::npos;
      return;
    }
    pos = end;
  }
}

// Whether two format texts are the same. Texts of 8 to 16 characters, like
// all of the program's, are compared as two words of eight bytes, which
// overlap for fewer than 16.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::size_t n = a.size();
  if (n < 8 || n > 16) return a == b;
  std::uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&a1, a.data() + n - 8, 8);
  std::memcpy(&b1, b.data() + n - 8, 8);
  return a0 == b0 && a1 == b1;
}

// The layout of `text`: one kept from an earlier statement, or a new one in
// the place of the one used longest ago.
const FormatLayout& LayoutOf(std::string_view text) {
  ++layoutUses;
  FormatLayout* oldest = &knownLayouts[0];
  for (FormatLayout& layout : knownLayouts) {
    if (layout.lastUse != 0 && SameText(layout.text, text)) {
      layout.lastUse = layoutUses;
      return layout;
    }
    if (layout.lastUse < oldest->lastUse) oldest = &layout;
  }
  oldest->lastUse = 0;  // holds no layout until the scan below is complete
  oldest->text.assign(text);
  FindStops(*oldest);
  oldest->lastUse = layoutUses;
  return *oldest;
}

// The field that the scan from `pos` reaches, as FindField would find it:
// taken from the layout when `pos` is where its scan went on from (the
// start of the text or the end of a field).
std::size_t LaidOutField(const FormatLayout& layout, std::size_t pos, FieldSpec& field,
                         std::size_t& end) {
  std::size_t from = 0;
  for (const FieldPlace& stop : layout.stops) {
    if (from == pos) {
      field = stop.field;
      end = stop.end;
      return stop.start;
    }
    from = stop.end;
  }
  if (pos == layout.literalsToTheEnd) return layout.text.size();
  return FindField(layout.text, pos, field, end);
}

// The exact decimal digits of an Int16's magnitude: -305 -> ('-', "305", 0).
Digits Int16Digits(Int16 value) {
  Digits digits;
  digits.sign = value < 0 ? '-' : ' ';
  int magnitude = value < 0 ? -static_cast<int>(value) : value;
  char reversed[8];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  for (int i = 0; i < n; ++i) digits.digit[i] = reversed[n - 1 - i];
  digits.count = n;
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
  return LayoutOf(formatText).stops;
}

void SetPrintFormat(std::string_view formatText) {
  PrintFormat& format = TheFormat();
  const FormatLayout& layout = LayoutOf(formatText);
  format.text = layout.text;
  format.layout = &layout;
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
  const std::size_t pos = format.layout != nullptr ? LaidOutField(*format.layout, start, field, end)
                                                   : FindField(text, start, field, end);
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
