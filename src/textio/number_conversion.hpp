// Number conversion: the text of a numeric item as an Int16 or a Real.
//
// The decimal conversion is the system's own and is kept step by step, because
// its roundings decide the stored Real: the first 18 significant digits make
// an integer M, M is scaled by at most three tabulated powers of ten with a
// 64-bit significand (each product rounded), the result is rounded to a
// double and only then to a Real. A correctly rounding library conversion
// gives another Real for some inputs (a value just off a midpoint between two
// Reals lands on it in the double and then rounds to even).
//
// ConvertNumber takes any item text. The pieces of a plain decimal's
// conversion (PlainDigits, the step to the variable's type) are here too, so
// that the item reader can convert the common short item in the pass that
// finds it (file_items.cpp), to the same value.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "textio/arithmetic.hpp"
#include "textio/errors.hpp"
#include "textio/number_text.hpp"

namespace pepchain::textio {

// ConvertNumber examines at most this many characters, counted from the start
// of the number after the leading blanks and any "&" prefix.
inline constexpr std::size_t kExaminedCharacters = 255;

// Converts an item text to the variable's type (Real or Int16): decimal,
// "&H" hexadecimal or "&O" / "&" octal, with an optional type mark after the
// number; text that is no number gives 0, characters after the number are
// ignored. Raises 6 for a value too large (for an Int16: outside -32768 to
// 32767 after rounding to the nearest integer, ties to even) and 13 for a "%"
// or "&" mark after a number that does not qualify.
//   ConvertNumber<Real>("1e3") == 1000;  ConvertNumber<Int16>("2.5") == 2;
//   ConvertNumber<Int16>("&HFFFF") == -1;  ConvertNumber<Real>("12abc") == 12.
template <typename Variable>
Variable ConvertNumber(std::string_view text);

template <>
Real ConvertNumber<Real>(std::string_view text);
template <>
Int16 ConvertNumber<Int16>(std::string_view text);

// The value M * 10^k of a decimal number, k limited to -346 to 314: |k| =
// d0 + 8 d1 + 64 d2, M multiplied by the tabulated powers with the exponents
// d0, 8 d1 and 64 d2 in that order (negative ones for a negative k), each
// product rounded to a 64-bit significand, then rounded to a double. Raises 6
// for a magnitude at or above the largest finite double. The conversion takes
// whole numbers below 10^15 without it, as it gives them exactly.
//   ScaleToDouble(123450000000000000, -15) == 123.45 (as a double).
double ScaleToDouble(std::uint64_t m, int k);

// The first significant digits that make the integer M.
inline constexpr int kSignificantDigits = 18;

// Whole numbers of up to this many digits are converted without scaling.
inline constexpr int kExactIntegerDigits = 15;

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
    value = static_cast<double>(leadingDigits * kIntegerPowersOfTen[pointPosition - digits]);
  } else {
    const std::uint64_t m = leadingDigits * kIntegerPowersOfTen[kSignificantDigits - digits];
    value = ScaleToDouble(m, pointPosition - kSignificantDigits);
  }
  return negative && value != 0 ? -value : value;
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

// Scans [c, end) as far as it is a plain decimal.
//   "-57.5,-47" -> d = 575, the point after "57", stop at ",".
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

// Step 6 of the conversion for a Real: the double rounded to the nearest
// Real. From 2^128 - 2^103 (halfway past the largest Real, rounding to even
// away from it) a Real would be infinite: 6. Smaller magnitudes, subnormal
// ones included, round to the nearest Real.
inline Real RealFromDouble(double value) {
  constexpr double kRoundsToInfinity = 0x1.fffffep+127 + 0x1p+103;
  if (std::fabs(value) >= kRoundsToInfinity) RaiseError(errors::kOverflow);
  return static_cast<Real>(value);
}

// Step 6 for an Int16: the nearest integer, ties to even, within -32768 to
// 32767, else 6. Integers within range, the only values written for a count,
// round to themselves.
Int16 Int16FromDouble(double value);

// Step 6 for the variable's type.
template <typename Variable>
[[gnu::always_inline]] inline Variable VariableFromDouble(double value) {
  if constexpr (std::is_same_v<Variable, Real>) {
    return RealFromDouble(value);
  } else {
    return Int16FromDouble(value);
  }
}

}  // namespace pepchain::textio
