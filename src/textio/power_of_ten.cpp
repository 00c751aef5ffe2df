// Powers of ten rounded to 64 bits, computed at compile time.
#include "textio/power_of_ten.hpp"

#include <array>
#include <cmath>

namespace pepchain::textio {
namespace {

// An unsigned multiword integer, little-endian 64-bit words; 1280 bits hold
// 10^350 (1163 bits) and the scaled 2^N used for the negative powers.
constexpr int kWords = 20;
using Words = std::array<std::uint64_t, kWords>;

constexpr int BitLength(const Words& w) {
  for (int i = kWords - 1; i >= 0; --i) {
    if (w[i] != 0) return i * 64 + (64 - __builtin_clzll(w[i]));
  }
  return 0;
}

constexpr bool Bit(const Words& w, int index) {
  if (index < 0) return false;
  return (w[index / 64] >> (index % 64)) & 1u;
}

constexpr bool AnyBitBelow(const Words& w, int index) {
  for (int i = 0; i < index; ++i) {
    if (Bit(w, i)) return true;
  }
  return false;
}

constexpr void MultiplyBy10(Words& w) {
  unsigned __int128 carry = 0;
  for (int i = 0; i < kWords; ++i) {
    unsigned __int128 product = static_cast<unsigned __int128>(w[i]) * 10u + carry;
    w[i] = static_cast<std::uint64_t>(product);
    carry = product >> 64;
  }
}

// Divides by 10 in place; returns whether the remainder was non-zero.
constexpr bool DivideBy10(Words& w) {
  unsigned __int128 remainder = 0;
  for (int i = kWords - 1; i >= 0; --i) {
    unsigned __int128 current = (remainder << 64) | w[i];
    w[i] = static_cast<std::uint64_t>(current / 10u);
    remainder = current % 10u;
  }
  return remainder != 0;
}

// Rounds the integer w (times 2^scale) to 64 significant bits, to nearest with
// ties to even; `sticky` says that non-zero bits lie below w's lowest bit.
constexpr RoundedPower RoundTo64Bits(const Words& w, int scale, bool sticky) {
  const int length = BitLength(w);
  std::uint64_t top = 0;
  for (int i = 0; i < 64; ++i) {
    top = (top << 1) | (Bit(w, length - 1 - i) ? 1u : 0u);
  }
  const int dropped = length - 64;  // bits below the 64 kept ones
  int exponent = scale + dropped;
  if (dropped > 0) {
    const bool half = Bit(w, dropped - 1);
    const bool rest = sticky || AnyBitBelow(w, dropped - 1);
    if (half && (rest || (top & 1u))) {
      ++top;
      if (top == 0) {  // carried out of 64 bits: 2^64
        top = std::uint64_t{1} << 63;
        ++exponent;
      }
    }
  }
  return {top, exponent};
}

constexpr RoundedPower ComputePower(int k) {
  Words w{};
  if (k >= 0) {
    w[0] = 1;
    for (int i = 0; i < k; ++i) MultiplyBy10(w);
    return RoundTo64Bits(w, 0, false);
  }
  // 10^k = 2^-n * (2^n / 10^|k|); n is chosen so that the quotient keeps at
  // least 67 bits, enough to round it correctly with the sticky remainder.
  const int magnitude = -k;
  const int n = (magnitude * 3322) / 1000 + 68;
  w[n / 64] = std::uint64_t{1} << (n % 64);
  bool sticky = false;
  for (int i = 0; i < magnitude; ++i) sticky = DivideBy10(w) || sticky;
  return RoundTo64Bits(w, -n, sticky);
}

constexpr int kTableSize = kMaxPowerOfTen - kMinPowerOfTen + 1;

constexpr std::array<RoundedPower, kTableSize> BuildTable() {
  std::array<RoundedPower, kTableSize> table{};
  for (int k = kMinPowerOfTen; k <= kMaxPowerOfTen; ++k)
    table[k - kMinPowerOfTen] = ComputePower(k);
  return table;
}

const std::array<RoundedPower, kTableSize> kTable = BuildTable();

}  // namespace

RoundedPower RoundedPowerOfTen(int k) {
  return kTable[k - kMinPowerOfTen];
}

Extended PowerOfTen(int k) {
  const RoundedPower p = RoundedPowerOfTen(k);
  return std::ldexp(static_cast<Extended>(p.significand), p.binaryExponent);
}

}  // namespace pepchain::textio
