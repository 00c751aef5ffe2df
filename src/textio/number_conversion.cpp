// The number conversion's scanning of decimal and radix notation, its
// scaling by powers of ten and the step to an Int16.
#include "textio/number_conversion.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "textio/errors.hpp"
#include "textio/power_of_ten.hpp"

namespace pepchain::textio {
namespace {

using errors::kOverflow;
using errors::kTypeMismatch;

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

// The nearest integer, ties to the even one: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
double RoundHalfEven(double value) {
  const double magnitude = std::fabs(value);
  double below = std::floor(magnitude);
  const double fraction = magnitude - below;  // exact: below is 0 or within a factor 2
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0)) below += 1;
  return value < 0 ? -below : below;
}

}  // namespace

Int16 Int16FromDouble(double value) {
  const double rounded = RoundHalfEven(value);
  if (rounded < INT16_MIN || rounded > INT16_MAX) RaiseError(kOverflow);
  return static_cast<Int16>(rounded);
}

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

template <>
Real ConvertNumber<Real>(std::string_view text) {
  return RealFromDouble(ScanNumber(text).value);
}

template <>
Int16 ConvertNumber<Int16>(std::string_view text) {
  return Int16FromDouble(ScanNumber(text).value);
}

}  // namespace pepchain::textio
