// Powers of ten rounded to a 64-bit significand, from exact integer arithmetic.
//
// Both the digit conversion of printed numbers and the reading of decimal
// numbers scale by powers of ten with a 64-bit significand. Their table entries
// must be the exact powers rounded once (to nearest, ties to even), not a
// library's pow, which may be off by an ulp. The entries are computed at
// compile time from multiword integers: 10^k exactly for k > 0, and for k < 0
// the quotient 2^N / 10^|k| with a sticky remainder.
#pragma once

#include <cstdint>

#include "textio/arithmetic.hpp"

namespace pepchain::textio {

// A power of ten as significand * 2^binaryExponent, the significand normalised
// (top bit set) and rounded to 64 bits.
struct RoundedPower {
  std::uint64_t significand;
  int binaryExponent;
};

// The smallest and largest exponents that PowerOfTen covers.
inline constexpr int kMinPowerOfTen = -350;
inline constexpr int kMaxPowerOfTen = 350;

// 10^k rounded to a 64-bit significand, for k in [kMinPowerOfTen, kMaxPowerOfTen].
// PowerOfTen(1) == 10.0L exactly; PowerOfTen(-1) is 0.1 rounded to 64 bits.
Extended PowerOfTen(int k);

// The same value as significand and exponent (usable in constant expressions).
RoundedPower RoundedPowerOfTen(int k);

}  // namespace pepchain::textio
