// The arithmetic model of the whole program, in one place.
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

}  // namespace pepchain
