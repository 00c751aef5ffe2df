// Coordinates and whole numbers as text (decimal_text.hpp).
//
// The fast way scales by 1000 in double precision and rounds to an integer.
// The product's error is at most half a unit in its last place, below 2^-17
// while |value * 1000| < 2^36; so unless the scaled value lies within 2^-16
// of a half, its nearest integer is that of the exact product, and the
// digits are exact. The rare values near a half (and values beyond 2^36 /
// 1000, about 6.9e7) take std::to_chars, which rounds the exact binary value.
// Below 1e16 its text has at most 17 digits, which kFixed3MaxChars holds.
#include "structure/decimal_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace pepchain::structure {
namespace {

constexpr double kFastLimit = 68719476736.0;  // 2^36
constexpr double kTieMargin = 1.0 / 65536;    // 2^-16

// Two-digit pairs "00".."99" for laying digits two at a time.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Lays the digits of `value` (< 10^19) at the end of [.., end) and returns
// their first position.
char* LayDigitsBackwards(char* end, std::uint64_t value) {
  while (value >= 100) {
    const auto pair = static_cast<unsigned>(value % 100) * 2;
    value /= 100;
    end -= 2;
    std::memcpy(end, kPairs + pair, 2);
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, kPairs + value * 2, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

}  // namespace

char* LayFixed3(char* out, double value) {
  const double scaled = value * 1000.0;
  const double magnitude = std::fabs(scaled);
  const double fraction = magnitude - std::floor(magnitude);
  if (!(std::fabs(value) < 1e16)) {
    return std::to_chars(out, out + kFixed3MaxChars, value, std::chars_format::scientific).ptr;
  }
  if (!(magnitude < kFastLimit) || std::fabs(fraction - 0.5) < kTieMargin) {
    return std::to_chars(out, out + kFixed3MaxChars, value, std::chars_format::fixed, 3).ptr;
  }
  const auto units = static_cast<std::uint64_t>(std::floor(magnitude + 0.5));
  if (std::signbit(value)) *out++ = '-';
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = LayDigitsBackwards(end, units);
  // At least one digit before the point: 0.005 is "0.005", not ".005".
  while (end - first < 4) *--first = '0';
  const std::size_t whole = static_cast<std::size_t>(end - first) - 3;
  std::memcpy(out, first, whole);
  out += whole;
  *out++ = '.';
  std::memcpy(out, end - 3, 3);
  return out + 3;
}

char* LayInteger(char* out, std::int64_t value) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  char digits[20];
  char* const end = digits + sizeof digits;
  const char* first = LayDigitsBackwards(end, magnitude);
  const auto count = static_cast<std::size_t>(end - first);
  std::memcpy(out, first, count);
  return out + count;
}

char* LayIntegerRight(char* out, std::int64_t value, int width) {
  char text[21];
  const auto count = static_cast<int>(LayInteger(text, value) - text);
  const int blanks = width - count;
  std::memset(out, ' ', static_cast<std::size_t>(blanks > 0 ? blanks : 0));
  std::memcpy(out + (blanks > 0 ? blanks : 0), text, static_cast<std::size_t>(count));
  return out + width;
}

}  // namespace pepchain::structure
