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
//
// A statement's item is taken in one of two ways, with the same result: an
// item that lies whole in the channel's buffer, with its delimiters, is found
// there and converted in place (a plain decimal such as "-57.5" by a one-pass
// scan to the same M and k); any other item is read byte by byte, keeping
// only the part the conversion examines, so that an item of any length takes
// a fixed space.
#include "textio/file_items.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/input_item.hpp"
#include "textio/power_of_ten.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

using errors::kBadFileNameOrNumber;
using errors::kInputPastEndOfFile;
using errors::kOverflow;
using errors::kTypeMismatch;

// ----- Reading the item text -----

// A carriage return has been taken: a line feed right after it belongs to the
// same line end, except on a named device.
template <typename Source>
void TakeLineFeedAfterCarriageReturn(Source& source) {
  if (!source.IsNamedDevice() && source.PeekByte() == '\n') source.TakeByte();
}

template <typename Source>
void SkipSpaces(Source& source) {
  while (source.PeekByte() == ' ') source.TakeByte();
}

// The item reader of ReadItemText, handing the text's characters to
// text.Append one by one. Instantiated for the channel source (no virtual
// calls per byte) and for ItemByteSource.
template <typename Source, typename Text>
void ReadItemInto(Source& source, Text& text) {
  SkipSpaces(source);
  if (source.PeekByte() == kEndOfData) RaiseError(kInputPastEndOfFile);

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
    if (c != 0) text.Append(static_cast<char>(c));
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
}

// Every character of the item text.
struct WholeText {
  std::string text;
  void Append(char c) { text.push_back(c); }
};

// A byte that may stand in an item found within a block: one that the byte
// reader would put into the text as it is, and that is not the end of a disk
// file's data.
bool IsPlainItemByte(unsigned char c) {
  return c != ' ' && c != ',' && c != '\r' && c != '\n' && c != 0 && c != 26;
}

// ----- Converting the text -----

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

// Whole numbers of up to this many digits are converted without scaling.
constexpr int kExactIntegerDigits = 15;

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

// The value of a decimal number from its first significant digits (at most
// 18, `digits` holding their count), the position of the point counted from
// the first of them (p + e) and the sign: M fills the digits up to 18 with
// zeros, k = pointPosition - 18. A zero stays positive.
//   DecimalValue(12345, 5, 3, true) == -123.45 (as a double).
//
// A whole number below 10^15 (the point at or after the last of the digits)
// is that integer exactly, without the scaling. Its M * 10^k takes at most
// two tabulated powers (k from -17 to -3), each within 2^-64 of the exact
// power, and each product is rounded within 2^-64: the extended result lies
// within 2^-62 of the integer, relatively. The integer is below 2^53, so a
// double holds it, and its neighbouring midpoints lie 2^-54 of it away or
// more, relatively: the rounding to a double gives the integer.
[[gnu::always_inline]] inline double DecimalValue(std::uint64_t leadingDigits, int digits,
                                                  int pointPosition, bool negative) {
  double value;
  if (pointPosition >= digits && pointPosition <= kExactIntegerDigits) {
    value = static_cast<double>(leadingDigits * kPowersOfTen[pointPosition - digits]);
  } else {
    const std::uint64_t m = leadingDigits * kPowersOfTen[kSignificantDigits - digits];
    value = ScaleToDouble(m, pointPosition - kSignificantDigits);
  }
  return negative && value != 0 ? -value : value;
}

// The position of the first character from `i` on that is not a blank
// (space, tab, line feed, carriage return), or text.size().
std::size_t SkipDecimalBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDecimalBlank(text[i])) ++i;
  return i;
}

// The character at `i`, 0 at the end of the examined text.
char CharacterAt(std::string_view text, std::size_t i) {
  return i < text.size() ? text[i] : '\0';
}

// Decimal notation: [sign] digits with at most one point [E|D [sign] digits],
// the blanks skipped wherever they stand.
//   "123.45" -> M = 123450000000000000, p = 3, k = -15.
ScannedNumber ScanDecimal(std::string_view text) {
  std::size_t i = SkipDecimalBlanks(text, 0);
  bool negative = false;
  if (CharacterAt(text, i) == '+' || CharacterAt(text, i) == '-') {
    negative = text[i] == '-';
    ++i;
  }

  std::uint64_t m = 0;
  int digitsInM = 0;
  int p = 0;  // digits from the first significant one up to the point
  bool seenSignificant = false;
  bool seenPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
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
    } else if (!IsDecimalBlank(c)) {
      break;
    }
  }
  bool seenExponent = false;
  int e = 0;
  const char letter = CharacterAt(text, i);
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    seenExponent = true;
    i = SkipDecimalBlanks(text, i + 1);
    bool negativeExponent = false;
    if (CharacterAt(text, i) == '+' || CharacterAt(text, i) == '-') {
      negativeExponent = text[i] == '-';
      ++i;
    }
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (IsDigit(c)) {
        e = std::min(e * 10 + (c - '0'), kLargestWrittenExponent);
      } else if (!IsDecimalBlank(c)) {
        break;
      }
    }
    if (negativeExponent) e = -e;
  }

  ScannedNumber number;
  number.value = DecimalValue(m, digitsInM, e + p, negative);
  number.writtenAsInteger = !seenPoint && !seenExponent;
  number.mark = CharacterAt(text, i);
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

// The leading part of a plain decimal: [sign] digits with at most one point,
// scanned up to the first other character (a second point included). With n
// digits, z of them leading zeros and q before the point, the significant
// digits are the integer D of all of them, n - z in count, and p = q - z: the
// same M and k as ScanDecimal's.
struct PlainDigits {
  std::uint64_t d = 0;          // D; wraps only beyond 19 digits, and more than 18 are declined
  const char* first = nullptr;  // the first digit or point
  const char* point = nullptr;  // nullptr: none
  const char* stop = nullptr;   // the first other character, or the end
  bool negative = false;

  int Count() const { return static_cast<int>(stop - first) - (point != nullptr ? 1 : 0); }

  double Value() const {
    const int n = Count();
    // A whole number of at most 15 digits is D, whatever its leading zeros
    // (DecimalValue's exact integer), so they are counted only otherwise.
    int z = 0;
    if (point != nullptr || n > kExactIntegerDigits) {
      for (const char* c = first; c != stop && (*c == '0' || *c == '.'); ++c) z += *c == '0';
    }
    const int q = point != nullptr ? static_cast<int>(point - first) : n;
    return DecimalValue(d, n - z, q - z, negative);
  }
};

[[gnu::always_inline]] inline PlainDigits ScanPlainDigits(const char* c, const char* const end) {
  PlainDigits digits;
  if (c != end && (*c == '+' || *c == '-')) {
    digits.negative = *c == '-';
    ++c;
  }
  digits.first = c;
  std::uint64_t d = 0;
  for (; c != end; ++c) {
    const unsigned digit = static_cast<unsigned char>(*c) - unsigned{'0'};
    if (digit < 10) {
      d = d * 10 + digit;
    } else if (*c == '.' && digits.point == nullptr) {
      digits.point = c;
    } else {
      break;
    }
  }
  digits.d = d;
  digits.stop = c;
  return digits;
}

// The value of a plain decimal text, in one pass: [sign] digits with at most
// one point, at most 18 digits in all (leading zeros included), nothing else;
// nullopt for any other text.
//   "-57" -> -57;  "0.05" -> 0.05 (D = 5, n = 3, z = 2, q = 1);  "1e3" -> nullopt.
std::optional<double> PlainDecimalValue(std::string_view text) {
  const char* const end = text.data() + text.size();
  const PlainDigits digits = ScanPlainDigits(text.data(), end);
  if (digits.stop != end || digits.Count() > kSignificantDigits) return std::nullopt;
  return digits.Value();
}

// A short plain item at `c`, with its delimiter, as FindItemInBlock and
// PlainDecimalValue take it: [sign] 1 to 18 digits with at most one point,
// then a comma, or a carriage return that is not the block's last byte (with
// a line feed right after it). The end of what the item takes, or nullptr
// for any other start; `value` is set when it is found.
[[gnu::always_inline]] inline const char* ScanShortItem(const char* c, const char* const end,
                                                        double& value) {
  const PlainDigits digits = ScanPlainDigits(c, end);
  const int n = digits.Count();
  c = digits.stop;
  if (n == 0 || n > kSignificantDigits || c == end) return nullptr;
  if (*c == ',') {
    ++c;
  } else if (*c == '\r' && c + 1 != end) {
    c += c[1] == '\n' ? 2 : 1;
  } else {
    return nullptr;
  }
  value = digits.Value();
  return c;
}

// The nearest integer, ties to the even one: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
double RoundHalfEven(double value) {
  const double magnitude = std::fabs(value);
  double below = std::floor(magnitude);
  const double fraction = magnitude - below;  // exact: below is 0 or within a factor 2
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0)) below += 1;
  return value < 0 ? -below : below;
}

// Step 6 of the conversion for a Real: the double rounded to the nearest
// Real. From 2^128 - 2^103 (halfway past the largest Real, rounding to even
// away from it) a Real would be infinite: 6. Smaller magnitudes, subnormal
// ones included, round to the nearest Real.
Real RealFromDouble(double value) {
  constexpr double kRoundsToInfinity = 0x1.fffffep+127 + 0x1p+103;
  if (std::fabs(value) >= kRoundsToInfinity) RaiseError(kOverflow);
  return static_cast<Real>(value);
}

// Step 6 for an Int16: the nearest integer, ties to even, within -32768 to
// 32767, else 6. Integers within range, the only values written for a count,
// round to themselves.
Int16 Int16FromDouble(double value) {
  const double rounded = RoundHalfEven(value);
  if (rounded < INT16_MIN || rounded > INT16_MAX) RaiseError(kOverflow);
  return static_cast<Int16>(rounded);
}

// Step 6 for the variable's type.
template <typename Variable>
[[gnu::always_inline]] inline Variable VariableFromDouble(double value) {
  if constexpr (std::is_same_v<Variable, Real>) {
    return RealFromDouble(value);
  } else {
    return Int16FromDouble(value);
  }
}

// ConvertShortItem, expanded where it is called.
template <typename Variable>
[[gnu::always_inline]] inline std::size_t TakeShortItem(std::string_view block,
                                                        Variable& variable) {
  double value;
  const char* const end = ScanShortItem(block.data(), block.data() + block.size(), value);
  if (end == nullptr) return 0;
  variable = VariableFromDouble<Variable>(value);
  return static_cast<std::size_t>(end - block.data());
}

// The channel of the statement in progress.
FileChannel& StatementChannel() {
  const InputSource& source = Statement().inputSource;
  FileChannel* channel = source.kind == InputSourceKind::kFileChannel ? source.channel : nullptr;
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

// Any item but the common short one at the channel's position: found in the
// block when it lies whole in it, otherwise read byte by byte, keeping the
// examined part only.
template <typename Variable>
[[gnu::noinline]] Variable ReadOtherItem(FileChannel& channel, bool inBlock) {
  if (inBlock) {
    const std::string_view block(channel.inputBuffer + channel.readPosition,
                                 channel.inputCount - channel.readPosition);
    if (const std::optional<ItemInBlock> item = FindItemInBlock(block)) {
      channel.readPosition += item->consumed;
      if (const std::optional<Variable> plain = ConvertPlainDecimal<Variable>(item->text)) {
        return *plain;
      }
      return ConvertNumber<Variable>(item->text);
    }
  }
  ChannelByteSource source(channel);
  ExaminedText text;
  ReadItemInto(source, text);
  if (channel.checkItem != nullptr) channel.checkItem(text.Kept(), text.length());
  return ConvertNumber<Variable>(text.Kept());
}

// The next item of the statement's channel, converted: taken straight from
// the channel's buffer when it lies whole in it, the common short item in
// one pass; otherwise read byte by byte.
template <typename Variable>
Variable ReadStatementNumber() {
  FileChannel& channel = StatementChannel();
  if (channel.kind == ChannelKind::kDiskFile && channel.readPosition == channel.inputCount) {
    PeekDataByte(channel);  // refills the buffer, or meets the end of the data
  }
  // A channel whose lone line feeds end lines or whose tabs separate hands
  // out bytes that differ from its buffer's, and one whose items are checked
  // needs each item's text: those are read byte by byte.
  const bool inBlock = channel.kind == ChannelKind::kDiskFile && channel.dataLeft &&
                       !channel.lineFeedEndsLine && !channel.tabSeparates &&
                       channel.checkItem == nullptr && channel.readPosition < channel.inputCount;
  if (inBlock) {
    const std::string_view block(channel.inputBuffer + channel.readPosition,
                                 channel.inputCount - channel.readPosition);
    Variable variable;
    if (const std::size_t taken = TakeShortItem(block, variable)) {
      channel.readPosition += taken;
      return variable;
    }
  }
  return ReadOtherItem<Variable>(channel, inBlock);
}

}  // namespace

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

void SelectInputChannel(int fileNumber) {
  if (fileNumber < 1 || fileNumber > 255) RaiseError(kBadFileNameOrNumber);
  FileChannel* channel = FindChannel(fileNumber);
  if (channel == nullptr) RaiseError(kBadFileNameOrNumber);
  // Reading from an output channel finds no data: the system reports it as
  // the end of the file, not as a bad file mode.
  if (channel->mode != ChannelMode::kInput) RaiseError(kInputPastEndOfFile);
  // A statement opens and closes no file, so its channel stays the one found.
  Statement().inputSource = InputSource{InputSourceKind::kFileChannel, fileNumber, channel};
}

std::string ReadItemText(ItemByteSource& source) {
  WholeText whole;
  ReadItemInto(source, whole);
  return std::move(whole.text);
}

ExaminedText ReadExaminedText(ItemByteSource& source) {
  ExaminedText text;
  ReadItemInto(source, text);
  return text;
}

std::optional<ItemInBlock> FindItemInBlock(std::string_view block) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
  const std::size_t size = block.size();
  std::size_t i = 0;
  while (i < size && bytes[i] == ' ') ++i;
  const std::size_t start = i;
  while (i < size && IsPlainItemByte(bytes[i])) ++i;
  const std::size_t end = i;
  if (i == size) return std::nullopt;  // the item may go on in the next block

  // The byte reader's delimiter steps; each needs the byte after it.
  auto takeLineEnd = [&] {  // at a carriage return
    ++i;
    if (i == size) return false;
    if (bytes[i] == '\n') ++i;
    return true;
  };
  switch (bytes[i]) {
    case ',':
      ++i;
      break;
    case '\r':
      if (!takeLineEnd()) return std::nullopt;
      break;
    case ' ':
      while (i < size && bytes[i] == ' ') ++i;
      if (i == size) return std::nullopt;
      if (bytes[i] == ',') {
        ++i;
      } else if (bytes[i] == '\r' && !takeLineEnd()) {
        return std::nullopt;
      }
      break;
    default:  // a line feed, a null byte or a Ctrl-Z
      return std::nullopt;
  }
  return ItemInBlock{block.substr(start, end - start), i};
}

template <>
Real ConvertNumber<Real>(std::string_view text) {
  return RealFromDouble(ScanNumber(text).value);
}

template <>
Int16 ConvertNumber<Int16>(std::string_view text) {
  return Int16FromDouble(ScanNumber(text).value);
}

template <typename Variable>
std::optional<Variable> ConvertPlainDecimal(std::string_view text) {
  const std::optional<double> value = PlainDecimalValue(text);
  if (!value) return std::nullopt;
  return VariableFromDouble<Variable>(*value);
}

template <typename Variable>
std::size_t ConvertShortItem(std::string_view block, Variable& variable) {
  return TakeShortItem(block, variable);
}

template std::optional<Real> ConvertPlainDecimal<Real>(std::string_view text);
template std::optional<Int16> ConvertPlainDecimal<Int16>(std::string_view text);
template std::size_t ConvertShortItem<Real>(std::string_view block, Real& variable);
template std::size_t ConvertShortItem<Int16>(std::string_view block, Int16& variable);

void InputItem(Real& variable) {
  variable = ReadStatementNumber<Real>();
}

void InputItem(Int16& variable) {
  variable = ReadStatementNumber<Int16>();
}

}  // namespace pepchain::textio
