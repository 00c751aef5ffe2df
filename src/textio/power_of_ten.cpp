// Powers of ten rounded to 64 bits, computed at compile time.
#include "textio/power_of_ten.hpp"

#include <array>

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
  for (int i = 0; i < index / 64; ++i) {
    if (w[i] != 0) return true;
  }
  const int bits = index % 64;
  return bits != 0 && (w[index / 64] & ((std::uint64_t{1} << bits) - 1)) != 0;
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
  std::uint64_t remainder = 0;
  for (int i = kWords - 1; i >= 0; --i) {
    const unsigned __int128 current = (static_cast<unsigned __int128>(remainder) << 64) | w[i];
    w[i] = static_cast<std::uint64_t>(current / 10u);
    remainder = static_cast<std::uint64_t>(current % 10u);
  }
  return remainder != 0;
}

// The 64 bits of w from bit `low` up (w has no bits above low + 63).
constexpr std::uint64_t BitsFrom(const Words& w, int low) {
  if (low < 0) return w[0] << -low;
  const int word = low / 64;
  const int shift = low % 64;
  std::uint64_t bits = w[word] >> shift;
  if (shift != 0 && word + 1 < kWords) bits |= w[word + 1] << (64 - shift);
  return bits;
}

// Rounds the integer w (times 2^scale) to 64 significant bits, to nearest with
// ties to even; `sticky` says that non-zero bits lie below w's lowest bit.
constexpr RoundedPower RoundTo64Bits(const Words& w, int scale, bool sticky) {
  const int length = BitLength(w);
  const int dropped = length - 64;  // bits below the 64 kept ones
  std::uint64_t top = BitsFrom(w, dropped);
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

constexpr int kTableSize = kMaxPowerOfTen - kMinPowerOfTen + 1;

// 10^k for k >= 0 exactly, by repeated multiplication. For k < 0, 10^k is
// 2^-n times floor(2^n / 10^|k|) plus a remainder: with n = 1240 the quotient
// keeps at least 75 bits down to 10^-350, and the remainder only matters as a
// sticky bit for the rounding.
constexpr std::array<RoundedPower, kTableSize> BuildTable() {
  std::array<RoundedPower, kTableSize> table{};
  Words w{};
  w[0] = 1;
  for (int k = 0; k <= kMaxPowerOfTen; ++k) {
    table[k - kMinPowerOfTen] = RoundTo64Bits(w, 0, false);
    MultiplyBy10(w);
  }
  constexpr int n = 1240;
  Words q{};
  q[n / 64] = std::uint64_t{1} << (n % 64);
  bool sticky = false;
  for (int k = 1; k <= -kMinPowerOfTen; ++k) {
    sticky = DivideBy10(q) || sticky;
    table[-k - kMinPowerOfTen] = RoundTo64Bits(q, -n, sticky);
  }
  return table;
}

constexpr std::array<RoundedPower, kTableSize> kTable = BuildTable();

static_assert(kTable[1 - kMinPowerOfTen].significand == 0xA000000000000000u);
static_assert(kTable[-kMinPowerOfTen].binaryExponent == -63);

}  // namespace

RoundedPower RoundedPowerOfTen(int k) {
  return kTable[k - kMinPowerOfTen];
}

Extended PowerOfTen(int k) {
  const RoundedPower p = RoundedPowerOfTen(k);
  return ExtendedFromParts(p.significand, p.binaryExponent);
}

}  // namespace pepchain::textio
