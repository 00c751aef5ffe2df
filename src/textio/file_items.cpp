// Numeric items from text files: the channel check of a file input statement,
// the item reader and the number conversion.
//
// The decimal conversion is the system's own and is kept step by step, because
// its roundings decide the stored Real: the first 18 significant digits make
// an integer M, M is scaled by at most three tabulated powers of ten with a
// 64-bit significand (each product rounded), the result is rounded to a
// double and only then to a Real. A correctly rounding library conversion
// gives another Real for some inputs (a value just off a midpoint between two
// Reals lands on it in the double and then rounds to even).
#include "textio/file_items.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/input_item.hpp"
#include "textio/power_of_ten.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

constexpr int kBadFileNameOrNumber = 52;
constexpr int kInputPastEndOfFile = 62;
constexpr int kOverflow = 6;
constexpr int kTypeMismatch = 13;

// ----- Reading the item text -----

// A carriage return has been taken: a line feed right after it belongs to the
// same line end, except on a named device.
void TakeLineFeedAfterCarriageReturn(ItemByteSource& source) {
  if (!source.IsNamedDevice() && source.PeekByte() == '\n') source.TakeByte();
}

void SkipSpaces(ItemByteSource& source) {
  while (source.PeekByte() == ' ') source.TakeByte();
}

// ----- Converting the text -----

// The conversion examines at most this many characters from the start of the
// number (after the leading blanks and any "&" prefix).
constexpr std::size_t kExaminedCharacters = 255;

// The first significant digits that make the integer M.
constexpr int kSignificantDigits = 18;

// 10^0 to 10^18, exact.
constexpr std::array<std::uint64_t, kSignificantDigits + 1> kPowersOfTen = [] {
  std::array<std::uint64_t, kSignificantDigits + 1> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// Exponents written beyond this stay at it.
constexpr int kLargestWrittenExponent = 32767;

// The range of the decimal exponent k of M * 10^k; beyond it every M gives an
// overflow or 0 anyway, and within it the tabulated powers suffice.
constexpr int kSmallestScale = -346;
constexpr int kLargestScale = 314;

bool IsLeadingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool IsDecimalBlank(char c) {
  return IsLeadingBlank(c) || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number as scanned from the text, before the type conversion.
struct ScannedNumber {
  double value = 0;               // the double-precision value, sign applied
  bool writtenAsInteger = false;  // no decimal point and no exponent (or radix notation)
  char mark = 0;                  // the character right after the number, 0 for none
};

// M * 10^k with the tabulated powers: |k| = d0 + 8 d1 + 64 d2, the powers
// with the exponents d0, 8 d1 and 64 d2 applied in that order, each product
// rounded to a 64-bit significand; then rounded to a double. Raises 6 for a
// magnitude at or above the largest finite double.
//   ScaleToDouble(123450000000000000, -15) == 123.45 (as a double).
double ScaleToDouble(std::uint64_t m, int k) {
  if (m == 0) return 0;
  k = std::clamp(k, kSmallestScale, kLargestScale);
  const int direction = k < 0 ? -1 : 1;
  const int magnitude = k < 0 ? -k : k;
  const int exponents[3] = {magnitude % 8, (magnitude / 8) % 8 * 8, magnitude / 64 * 64};

  Extended product = static_cast<Extended>(m);  // exact: m < 10^18 < 2^64
  for (int exponent : exponents) {
    if (exponent != 0) product = product * PowerOfTen(direction * exponent);
  }

  // Products from 2^1024 - 2^970 up round to infinity; those from just below
  // the largest double round to it, which counts as an overflow as well.
  constexpr Extended kRoundsToInfinity = 0x1.fffffffffffffp+1023L + 0x1p+970L;
  if (product >= kRoundsToInfinity) RaiseError(kOverflow);
  const double rounded = static_cast<double>(product);
  if (rounded >= DBL_MAX) RaiseError(kOverflow);
  return rounded;
}

// Walks the examined characters of a decimal number, skipping the blanks
// (space, tab, line feed, carriage return) wherever they stand.
class DecimalCursor {
 public:
  explicit DecimalCursor(std::string_view text) : text_(text) {}

  // The next character that is not a blank, 0 at the end of the examined text.
  char Peek() {
    while (position_ < text_.size() && IsDecimalBlank(text_[position_])) ++position_;
    return position_ < text_.size() ? text_[position_] : '\0';
  }
  void Take() { ++position_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// Decimal notation: [sign] digits with at most one point [E|D [sign] digits].
//   "123.45" -> M = 123450000000000000, p = 3, k = -15.
ScannedNumber ScanDecimal(std::string_view text) {
  DecimalCursor cursor(text);
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Take();
  }

  std::uint64_t m = 0;
  int digitsInM = 0;
  int p = 0;  // digits from the first significant one up to the point
  bool seenSignificant = false;
  bool seenPoint = false;
  for (char c = cursor.Peek();; c = cursor.Peek()) {
    if (IsDigit(c)) {
      if (c != '0' || seenSignificant) {
        seenSignificant = true;
        if (digitsInM < kSignificantDigits) {
          m = m * 10 + static_cast<std::uint64_t>(c - '0');
          ++digitsInM;
        }
        if (!seenPoint) ++p;
      } else if (seenPoint) {
        --p;  // a zero between the point and the first significant digit
      }
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
    cursor.Take();
  }
  m *= kPowersOfTen[kSignificantDigits - digitsInM];  // fill M up to 18 digits

  bool seenExponent = false;
  int e = 0;
  const char letter = cursor.Peek();
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    seenExponent = true;
    cursor.Take();
    bool negativeExponent = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
      negativeExponent = cursor.Peek() == '-';
      cursor.Take();
    }
    for (char c = cursor.Peek(); IsDigit(c); c = cursor.Peek()) {
      e = std::min(e * 10 + (c - '0'), kLargestWrittenExponent);
      cursor.Take();
    }
    if (negativeExponent) e = -e;
  }

  ScannedNumber number;
  number.value = ScaleToDouble(m, e + p - kSignificantDigits);
  if (negative && number.value != 0) number.value = -number.value;  // zero stays positive
  number.writtenAsInteger = !seenPoint && !seenExponent;
  number.mark = cursor.Peek();
  return number;
}

// Hexadecimal or octal notation after its prefix: [sign] digits, no blanks.
// The digits form a 32-bit integer, negated by the sign; the pattern is read
// as a signed 32-bit integer, or, from 0 to 65535 and without an "&" right
// after the digits, as a signed 16-bit one. Digits worth more than 2^32 - 1
// raise 6.
//   "FFFF" -> -1;  "FFFF&" -> 65535;  "-1" -> -1;  "10000" -> 65536.
ScannedNumber ScanRadix(std::string_view text, unsigned radix) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= radix) break;
    digits = digits * radix + digit;
    if (digits > UINT32_MAX) RaiseError(kOverflow);
  }
  ScannedNumber number;
  number.mark = i < text.size() ? text[i] : '\0';
  std::uint32_t pattern = static_cast<std::uint32_t>(digits);
  if (negative) pattern = 0u - pattern;
  if (pattern <= 0xFFFF && number.mark != '&') {
    number.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern));
  } else {
    number.value = static_cast<std::int32_t>(pattern);
  }
  number.writtenAsInteger = true;
  return number;
}

// Steps 1 to 5 of the conversion: the notation, the value and the type mark.
ScannedNumber ScanNumber(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsLeadingBlank(text[start])) ++start;
  text.remove_prefix(start);

  unsigned radix = 10;
  if (!text.empty() && text[0] == '&') {
    if (text.size() >= 2 && (text[1] == 'H' || text[1] == 'h')) {
      radix = 16;
      text.remove_prefix(2);
    } else if (text.size() >= 2 && (text[1] == 'O' || text[1] == 'o')) {
      radix = 8;
      text.remove_prefix(2);
    } else {
      radix = 8;
      text.remove_prefix(1);
    }
  }
  text = text.substr(0, kExaminedCharacters);

  ScannedNumber number = radix == 10 ? ScanDecimal(text) : ScanRadix(text, radix);

  const bool integer = number.writtenAsInteger;
  if (number.mark == '%' && !(integer && number.value >= INT16_MIN && number.value <= INT16_MAX)) {
    RaiseError(kTypeMismatch);
  }
  if (number.mark == '&' && !(integer && number.value >= INT32_MIN && number.value <= INT32_MAX)) {
    RaiseError(kTypeMismatch);
  }
  return number;
}

// The nearest integer, ties to the even one: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
double RoundHalfEven(double value) {
  const double magnitude = std::fabs(value);
  double below = std::floor(magnitude);
  const double fraction = magnitude - below;  // exact: below is 0 or within a factor 2
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0)) below += 1;
  return value < 0 ? -below : below;
}

// The channel of the statement in progress.
FileChannel& StatementChannel() {
  const InputSource& source = Statement().inputSource;
  FileChannel* channel =
      source.kind == InputSourceKind::kFileChannel ? FindChannel(source.fileNumber) : nullptr;
  if (channel == nullptr) RaiseError(kBadFileNameOrNumber);
  return *channel;
}

// An input channel's data as item bytes.
class ChannelByteSource final : public ItemByteSource {
 public:
  explicit ChannelByteSource(FileChannel& channel) : channel_(channel) {}
  int PeekByte() override { return PeekDataByte(channel_); }
  void TakeByte() override { ConsumeDataByte(channel_); }
  bool IsNamedDevice() const override { return channel_.IsNamedDevice(); }

 private:
  FileChannel& channel_;
};

std::string ReadStatementItem() {
  ChannelByteSource source(StatementChannel());
  return ReadItemText(source);
}

}  // namespace

void SelectInputChannel(int fileNumber) {
  if (fileNumber < 1 || fileNumber > 255) RaiseError(kBadFileNameOrNumber);
  const FileChannel* channel = FindChannel(fileNumber);
  if (channel == nullptr) RaiseError(kBadFileNameOrNumber);
  // Reading from an output channel finds no data: the system reports it as
  // the end of the file, not as a bad file mode.
  if (channel->mode != ChannelMode::kInput) RaiseError(kInputPastEndOfFile);
  Statement().inputSource = InputSource{InputSourceKind::kFileChannel, fileNumber};
}

std::string ReadItemText(ItemByteSource& source) {
  SkipSpaces(source);
  if (source.PeekByte() == kEndOfData) RaiseError(kInputPastEndOfFile);

  std::string text;
  bool endedAtSpaceOrEnd = false;
  bool afterLineFeed = false;
  for (;;) {
    const int c = source.PeekByte();
    if (c == kEndOfData) {
      endedAtSpaceOrEnd = true;
      break;
    }
    source.TakeByte();
    if (c == ',') break;
    if (c == ' ') {
      endedAtSpaceOrEnd = true;
      break;
    }
    if (c == '\r') {
      if (afterLineFeed) {  // a line feed and a carriage return inside an item
        afterLineFeed = false;
        continue;
      }
      TakeLineFeedAfterCarriageReturn(source);
      break;
    }
    afterLineFeed = c == '\n';
    if (c != 0) text.push_back(static_cast<char>(c));
  }

  if (endedAtSpaceOrEnd) {
    SkipSpaces(source);
    const int next = source.PeekByte();
    if (next == ',') {
      source.TakeByte();
    } else if (next == '\r') {
      source.TakeByte();
      TakeLineFeedAfterCarriageReturn(source);
    }
  }
  return text;
}

template <>
Real ConvertNumber<Real>(std::string_view text) {
  const double value = ScanNumber(text).value;
  // From 2^128 - 2^103 (halfway past the largest Real, rounding to even away
  // from it) a Real would be infinite. Smaller magnitudes, subnormal ones
  // included, round to the nearest Real.
  constexpr double kRoundsToInfinity = 0x1.fffffep+127 + 0x1p+103;
  if (std::fabs(value) >= kRoundsToInfinity) RaiseError(kOverflow);
  return static_cast<Real>(value);
}

template <>
Int16 ConvertNumber<Int16>(std::string_view text) {
  // Integers within range, the only values written for a count, round to
  // themselves.
  const double rounded = RoundHalfEven(ScanNumber(text).value);
  if (rounded < INT16_MIN || rounded > INT16_MAX) RaiseError(kOverflow);
  return static_cast<Int16>(rounded);
}

void InputItem(Real& variable) {
  variable = ConvertNumber<Real>(ReadStatementItem());
}

void InputItem(Int16& variable) {
  variable = ConvertNumber<Int16>(ReadStatementItem());
}

}  // namespace pepchain::textio
