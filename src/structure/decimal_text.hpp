// Numbers as the standard files write them: a coordinate with three decimals
// and whole numbers, laid straight into a character buffer.
//
// Rounding: the text of a value is the decimal nearest to the double's exact
// binary value, and an exact tie (only values such as 0.0625, with few binary
// digits) goes to the even last digit: the text C's printf("%.3f") gives with
// the GNU C library, and so the text of the field's Python writers (Biopython,
// OpenMM and MDAnalysis format coordinates with '%8.3f'). A negative value
// that rounds to zero keeps its sign ("-0.000"), as printf does. gemmi's
// writer differs only there: it rounds an exact tie up (0.0625 -> "0.063")
// and writes "0.000" for -0.0004; every reader takes either text as the same
// coordinate to within half a unit of the third decimal.
#pragma once

#include <cstdint>

namespace pepchain::structure {

// The room LayFixed3 needs: a sign, 16 digits, the point and 3 decimals, or
// a number in exponent form.
inline constexpr int kFixed3MaxChars = 32;

// Lays `value` with three decimals at `out` and returns the end of the text.
// The caller gives at least kFixed3MaxChars bytes; `value` must be finite.
// A value of 1e16 or more in magnitude, which no built chain reaches, is
// laid in the shortest exponent form that reads back to it ("1e+300").
//   -1.5467 -> "-1.547", 0.0625 -> "0.062", 12000.5 -> "12000.500"
char* LayFixed3(char* out, double value);

// Lays a whole number at `out` and returns the end: 42 -> "42". At least 20 bytes.
char* LayInteger(char* out, std::int64_t value);

// Lays a whole number right-aligned in `width` columns at `out` (blanks before
// it) and returns out + width; the number must fit.
char* LayIntegerRight(char* out, std::int64_t value, int width);

}  // namespace pepchain::structure
