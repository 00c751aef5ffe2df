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
// decimals) whenever |value| < 10^(15 - decimals) (the proof is beside the
// code); beyond that the caller must not rely on it. Infinities and values
// whose units pass 2^63 give UINT64_MAX.
//   2.0625 at 3 decimals -> 2063; -12.3456 -> 12346; 0.0004 -> 0.
std::uint64_t ExactUnitsOfPlace(Real value, int decimals);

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
