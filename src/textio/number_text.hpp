// Digits of numbers and their free-format text.
//
// DecimalDigits turns a Real into a sign, up to 16 significant digits and a
// decimal exponent, rounding once at the 16th digit; RoundDigits rounds such a
// digit string half up to k digits. The free-format texts build on them; the
// fixed-field formats use the same two operations.
//
// Everything here works in fixed buffers: no allocation.
#pragma once

#include <cstdint>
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

// The digits of a Real: 0.5 -> (' ', "5", -1); -2.5 -> ('-', "25", -1);
// zero of either sign -> (' ', "0", 0). At most 16 digits, no trailing zeros.
Digits DecimalDigits(Real value);

// The 16 decimal digits of n < 10^16, leading zeros included, into
// out[0..15]: 1234 -> "0000000000001234". DecimalDigits takes its digits
// from it, two at a time.
void WriteSixteenDigits(std::uint64_t n, char* out);

// Rounds to k significant digits (k >= 0), half up on the first dropped digit:
// ("2503399658203125", -16, 7) -> ("25034", -3). With k = 0 the result is "1"
// (exponent raised by n) when d1 >= 5, else "0", whose exponent means nothing.
Digits RoundDigits(const Digits& digits, int k);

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
