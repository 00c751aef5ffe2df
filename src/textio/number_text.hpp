// Digits of numbers and their free-format text.
//
// DecimalDigits turns a Real into a sign, up to 16 significant digits and a
// decimal exponent, rounding once at the 16th digit; RoundDigits rounds such a
// digit string half up to k digits. The free-format texts build on them; the
// fixed-field formats use the same two operations.
//
// Everything here works in fixed buffers: no allocation.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/arithmetic.hpp"

namespace pepchain::textio {

// A digit string d1..dn (n from 1 to 24, ASCII digits) and exponent q: the
// magnitude is the digits read as a whole number times 10^q.
struct Digits {
  char sign = ' ';  // ' ' or '-'
  char digit[24] = {};
  int count = 0;
  int exponent = 0;

  std::string_view View() const { return {digit, static_cast<std::size_t>(count)}; }
};

// The first 16 significant digits of a Real as one whole number, and the
// position of the point before them: the magnitude is 0.d1d2...d16 times
// 10^pointPosition, d1 not 0; zero of either sign has the digits 0.
//   2.0625 -> (2062500000000000, 1); -0.5 -> negative, (5000000000000000, 0).
// DecimalDigits writes these digits out; a fixed field rounds them.
struct SixteenDigits {
  bool negative = false;
  std::uint64_t digits = 0;
  int pointPosition = 0;
};
SixteenDigits SixteenDigitsOf(Real value);

// The digits of a Real: 0.5 -> (' ', "5", -1); -2.5 -> ('-', "25", -1);
// zero of either sign -> (' ', "0", 0). At most 16 digits, no trailing zeros.
Digits DecimalDigits(Real value);

// "00" to "99": two digits per division, so eight digits take three.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last two digits of v so that they end just before p, moves p
// to them and returns v without them: (p, 1234) writes "34", returns 12.
template <typename Unsigned>
Unsigned PutDigitPairBefore(char*& p, Unsigned v) {
  p -= 2;
  std::memcpy(p, kDigitPairs + 2 * (v % 100), 2);
  return v / 100;
}

// Writes the decimal digits of v, without leading zeros ("0" for 0), so that
// they end just before `end`; returns where they begin: 1234 -> "1234".
template <typename Unsigned>
char* PutIntegerDigitsBefore(char* end, Unsigned v) {
  while (v >= 100) v = PutDigitPairBefore(end, v);
  if (v >= 10) {
    PutDigitPairBefore(end, v);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The magnitude of an Int16, 0 to 32768: -305 -> 305.
inline unsigned MagnitudeOf(Int16 value) {
  return value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
}

// 10^k for k from 0 to 19, the powers a 64-bit integer holds.
inline constexpr std::array<std::uint64_t, 20> kIntegerPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;  // wraps after the last entry, which is not used
  }
  return powers;
}();

// 10^k as an integer, for k from 0 to 19: 3 -> 1000.
inline std::uint64_t PowerOfTenInteger(int k) {
  return kIntegerPowersOfTen[k];
}

// The 16 decimal digits of n < 10^16, leading zeros included, into
// out[0..15]: 1234 -> "0000000000001234". DecimalDigits takes its digits
// from it, two at a time.
void WriteSixteenDigits(std::uint64_t n, char* out);

// Rounds to k significant digits (k >= 0), half up on the first dropped digit:
// ("2503399658203125", -16, 7) -> ("25034", -3). With k = 0 the result is "1"
// (exponent raised by n) when d1 >= 5, else "0", whose exponent means nothing.
Digits RoundDigits(const Digits& digits, int k);

// The magnitude rounded at the place 10^-decimals, half up on the first
// dropped digit (as RoundDigits does at that place), as a whole number of
// that place's units: 2.0625 at 3 decimals -> 2063; 0.0004 -> 0; 0.0005
// (held as 0.000500000023...) -> 1. The caller guarantees pointPosition +
// decimals <= 19, so that the units fit 64 bits.
std::uint64_t UnitsOfPlace(const SixteenDigits& digits, int decimals);

// The same units from the Real's exact binary value, without its digits: the
// magnitude rounded half away from zero at the place 10^-decimals, for
// decimals from 0 to 7. It equals UnitsOfPlace(SixteenDigitsOf(value),
// decimals) whenever |value| < 10^(15 - decimals) (the proof follows);
// beyond that the caller must not rely on it. Infinities and values
// whose units pass 2^63 give UINT64_MAX.
//   2.0625 at 3 decimals -> 2063; -12.3456 -> 12346; 0.0004 -> 0.
//
// Why the exact rounding is the rounding of the 16 digits. Let x = |value| > 0,
// D = decimals <= 7, x < 10^(15 - D), and P the point position of the digits
// (x * 10^-P in [0.1, 1)); then P + D <= 15 (a Real below 10^(15 - D) lies at
// least 2^-24 of it below, far more than the roundings of y that could move P
// up). Write u = 10^-D for the place and w = 10^(P - 16) for the 16th digit.
//  - The digits, read as V = digits * w, lie within 0.503 w of x: y is x times
//    a tabulated power (each rounding to 64 bits, of the power, the product
//    and the correction by 0.1, is within 2^-64 of y), then 922 * 2^-64 (0.49982
//    of the 16th digit) is added, rounded once more, and the digits truncated.
//  - The digits round up at u exactly when V >= h = (n + 1/2) u for the n of
//    V's kept digits; h is a multiple of w, as P + D <= 15. So both roundings
//    step at the same half points h, and they agree unless some h lies between
//    x and V, or x = h and V < h.
//  - x = h: V, a multiple of w within 0.503 w of h, is h itself; both go up.
//  - x != h, x = m * 2^e with m < 2^24: 2 * 10^D * (x - h) * max(1, 2^-e) is a
//    nonzero integer, so |x - h| >= 2^e / (2 * 10^D) for e < 0 and >= u / 2
//    for e >= 0. The distance to V is less: 0.503 w <= 0.0503 u for e >= 0,
//    and 0.503 w <= 5.03e-16 * x < 8.5e-9 * 2^e < 2^e / (2 * 10^7) for e < 0.
//  - For P + D < 0 the digits give 0, and x < u / 10 rounds to 0 as well.
inline std::uint64_t ExactUnitsOfPlace(Real value, int decimals) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const unsigned biasedExponent = (bits >> 23) & 0xFF;
  std::uint64_t significand = bits & 0x7FFFFF;
  int exponent = -149;  // value = significand * 2^exponent
  if (biasedExponent != 0) {
    significand |= 0x800000;
    exponent = static_cast<int>(biasedExponent) - 150;
  }
  const std::uint64_t scaled = significand * PowerOfTenInteger(decimals);  // below 2^48
  if (exponent >= 0) {
    return std::bit_width(scaled) + exponent <= 63 ? scaled << exponent : UINT64_MAX;
  }
  // Below 2^-64 times scaled, the units round to 0.
  if (exponent < -63) return 0;
  const int shift = -exponent;
  return (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;
}

// A number's text in a fixed place of at most 14 characters.
struct NumberText {
  char text[16] = {};
  int length = 0;

  std::string_view View() const { return {text, static_cast<std::size_t>(length)}; }
};

// " 5", "-5", " 0", "-32768".
NumberText FreeFormatInt16(Int16 value);

// At most 7 significant digits, no zero before the point, E form beyond seven
// digits either side: 0.5 -> " .5", 12345678 -> " 1.234568E+07", -2.5 -> "-2.5".
NumberText FreeFormatReal(Real value);

}  // namespace pepchain::textio
