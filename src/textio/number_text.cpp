// Digits of a Real, their rounding, and the free-format number texts.
#include "textio/number_text.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "textio/power_of_ten.hpp"

namespace pepchain::textio {
namespace {

// 922 * 2^-64: just under half a unit of the 16th decimal place of a y in
// [0.1, 1), so that truncating after adding it rounds at the 16th digit.
constexpr Extended kSixteenthDigitBias = 922.0L / 18446744073709551616.0L;
constexpr Extended kScaledLimit = 1.0L - kSixteenthDigitBias;

// m * 10^-p with one 64-bit rounding.
Extended ScaleByPowerOfTen(Extended magnitude, int p) {
  return magnitude * PowerOfTen(-p);
}

void WritePair(std::uint32_t twoDigits, char* out) {
  std::memcpy(out, kDigitPairs + 2 * twoDigits, 2);
}

// The eight decimal digits of n < 10^8, leading zeros included:
// 1234567 -> "01234567".
void WriteEightDigits(std::uint32_t n, char* out) {
  const std::uint32_t high = n / 10000;
  const std::uint32_t low = n % 10000;
  WritePair(high / 100, out);
  WritePair(high % 100, out + 2);
  WritePair(low / 100, out + 4);
  WritePair(low % 100, out + 6);
}

void Append(NumberText& out, char c) {
  out.text[out.length++] = c;
}

}  // namespace

void WriteSixteenDigits(std::uint64_t n, char* out) {
  WriteEightDigits(static_cast<std::uint32_t>(n / 100000000), out);
  WriteEightDigits(static_cast<std::uint32_t>(n % 100000000), out + 8);
}

SixteenDigits SixteenDigitsOf(Real value) {
  SixteenDigits result;
  if (value == 0) return result;
  result.negative = std::signbit(value);
  const Extended magnitude = std::fabs(static_cast<Extended>(value));

  // A first estimate of P from the power of two (m lies in [2^(b-1), 2^b)),
  // corrected until y lies in [0.1, 1). 78913 / 2^18 is log10(2) to within
  // 2^-21, close enough for binary exponents of a Real.
  const int binaryExponent = PartsOf(magnitude).binaryExponent + 64;
  int p = (((binaryExponent - 1) * 78913) >> 18) + 1;
  Extended y = ScaleByPowerOfTen(magnitude, p);
  while (y < 0.1L) {
    --p;
    y = ScaleByPowerOfTen(magnitude, p);
  }
  while (y >= 1.0L) {
    ++p;
    y = ScaleByPowerOfTen(magnitude, p);
  }
  if (y >= kScaledLimit) {
    y = y * PowerOfTen(-1);
    ++p;
  }
  y = y + kSixteenthDigitBias;

  // The first 16 digits after the point, truncated, from y's exact binary
  // value: y = significand * 2^(e - 64).
  const ExtendedParts parts = PartsOf(y);  // y < 1: the exponent is -64 or below
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(parts.significand) * 10000000000000000ull;
  result.digits = static_cast<std::uint64_t>(scaled >> -parts.binaryExponent);
  result.pointPosition = p;
  return result;
}

Digits DecimalDigits(Real value) {
  Digits result;
  const SixteenDigits sixteen = SixteenDigitsOf(value);
  if (sixteen.digits == 0) {
    result.digit[0] = '0';
    result.count = 1;
    return result;
  }
  result.sign = sixteen.negative ? '-' : ' ';
  WriteSixteenDigits(sixteen.digits, result.digit);
  int n = 16;
  while (n > 1 && result.digit[n - 1] == '0') --n;
  result.count = n;
  result.exponent = sixteen.pointPosition - n;
  return result;
}

std::uint64_t UnitsOfPlace(const SixteenDigits& digits, int decimals) {
  // The digits are d1..d16 with the point after the first pointPosition of
  // them; the units of 10^-decimals are the first keep of them.
  const int keep = digits.pointPosition + decimals;
  if (digits.digits == 0 || keep < 0) return 0;  // even the first dropped digit is an implied 0
  if (keep >= 16) return digits.digits * PowerOfTenInteger(keep - 16);
  const std::uint64_t droppedUnit = PowerOfTenInteger(16 - keep);
  const std::uint64_t kept = digits.digits / droppedUnit;
  const std::uint64_t dropped = digits.digits % droppedUnit;
  // The first dropped digit is 5 or more exactly when the dropped digits,
  // read as a number, are at least half of droppedUnit.
  return dropped >= droppedUnit / 2 ? kept + 1 : kept;
}

Digits RoundDigits(const Digits& digits, int k) {
  Digits result = digits;
  if (result.count > k) {
    const bool roundUp = result.digit[k] >= '5';
    result.exponent += result.count - k;
    result.count = k;
    if (k == 0) {
      result.digit[0] = roundUp ? '1' : '0';
      result.count = 1;
      if (!roundUp) result.exponent = 0;
      return result;
    }
    if (roundUp) {
      int i = k - 1;
      while (i >= 0 && result.digit[i] == '9') {
        --i;
        --result.count;
        ++result.exponent;
      }
      if (i < 0) {
        result.digit[0] = '1';
        result.count = 1;
      } else {
        ++result.digit[i];
      }
    }
  }
  while (result.count > 1 && result.digit[result.count - 1] == '0') {
    --result.count;
    ++result.exponent;
  }
  return result;
}

NumberText FreeFormatInt16(Int16 value) {
  NumberText out;
  Append(out, value < 0 ? '-' : ' ');
  char buffer[8];
  char* const end = buffer + sizeof buffer;
  for (const char* c = PutIntegerDigitsBefore(end, MagnitudeOf(value)); c != end; ++c) {
    Append(out, *c);
  }
  return out;
}

NumberText FreeFormatReal(Real value) {
  const Digits rounded = RoundDigits(DecimalDigits(value), 7);
  const int n = rounded.count;
  const int q = rounded.exponent;
  NumberText out;
  Append(out, rounded.sign);
  if (rounded.digit[0] == '0') {  // zero
    Append(out, '0');
    return out;
  }
  if (std::abs(q) > 7 || q + n > 7) {
    const int e = q + n - 1;
    Append(out, rounded.digit[0]);
    if (n > 1) {
      Append(out, '.');
      for (int i = 1; i < n; ++i) Append(out, rounded.digit[i]);
    }
    Append(out, 'E');
    Append(out, e >= 0 ? '+' : '-');
    const int magnitude = std::abs(e);
    Append(out, static_cast<char>('0' + magnitude / 10));
    Append(out, static_cast<char>('0' + magnitude % 10));
    return out;
  }
  const int before = q + n;
  if (q >= 0) {
    for (int i = 0; i < n; ++i) Append(out, rounded.digit[i]);
    for (int i = 0; i < q; ++i) Append(out, '0');
  } else if (before > 0) {
    for (int i = 0; i < before; ++i) Append(out, rounded.digit[i]);
    Append(out, '.');
    for (int i = before; i < n; ++i) Append(out, rounded.digit[i]);
  } else {
    Append(out, '.');
    for (int i = 0; i < -before; ++i) Append(out, '0');
    for (int i = 0; i < n; ++i) Append(out, rounded.digit[i]);
  }
  return out;
}

}  // namespace pepchain::textio
