// The arithmetic model of the run-time and of the program built on it, in
// one place: the number types of the language's run-time, which the program's
// own layer uses as they are.
//
// Every stored quantity is a Real (IEEE single) or an Int16. Each assignment
// evaluates its whole right-hand side in Extended (a 64-bit significand,
// round to nearest even) and rounds to a Real only when it stores the result:
//
//     Real dy = StoreReal(Extended(y) * ca + Extended(dz) * sa);
//
// On x86-64 the x87 long double is exactly that format, and the x87 precision
// control is left at its default (64 bits). Where long double is anything else
// the program would print other numbers, so it refuses to build.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace pepchain {

using Real = float;
using Int16 = std::int16_t;
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "pepchain needs long double with a 64-bit significand (x87 extended); "
              "on this target its numbers would differ from the program's");
static_assert(std::numeric_limits<Real>::digits == 24 && std::numeric_limits<Real>::is_iec559,
              "Real must be an IEEE single");
static_assert(std::numeric_limits<double>::digits == 53 && std::numeric_limits<double>::is_iec559,
              "double must be an IEEE double");
#if defined(__FAST_MATH__)
#error "pepchain must not be built with fast-math: it changes the roundings"
#endif

// Rounds an extended value to the nearest Real, ties to even: the store of an
// assignment. 1.0L + 0x1p-24L (a tie) -> 1.0f.
inline Real StoreReal(Extended value) {
  return static_cast<Real>(value);
}

// The parts of a finite, positive, normal Extended: value = significand *
// 2^binaryExponent, the significand's top bit set. Read from the format's
// bits (64-bit significand with its explicit top bit, then a 15-bit biased
// exponent): 1.0L -> (2^63, -63).
struct ExtendedParts {
  std::uint64_t significand;
  int binaryExponent;
};

inline ExtendedParts PartsOf(Extended value) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &value, sizeof bytes);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  return {significand, (signAndExponent & 0x7FFF) - 16383 - 63};
}

// The inverse of PartsOf, for a normalised significand and an exponent in
// the format's range: (0xA000000000000000, -60) -> 10.0L.
inline Extended ExtendedFromParts(std::uint64_t significand, int binaryExponent) {
  unsigned char bytes[sizeof(Extended)] = {};
  const auto signAndExponent = static_cast<std::uint16_t>(binaryExponent + 63 + 16383);
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signAndExponent, 2);
  Extended value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace pepchain
