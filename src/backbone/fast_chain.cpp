// The fast placement, and why it gives exactly the plain loop's bits.
//
// Notation: RNp(v) rounds v to nearest at p significant bits, ties to even;
// RN24 is the store to a Real (at a Real's own precision, so in the subnormal
// range it keeps fewer bits). A midpoint is a value halfway between two
// adjacent Reals; midpoints have 25 significant bits, so they are doubles and
// extended values.
//
// 1. Every atom's path is its own. A placement step reads nothing of the
//    atoms but the one it moves: its parameters (bond length, ca, sa, ct, st)
//    come from the constants and one torsion, never from coordinates. So an
//    atom's coordinates after step s are a function of its coordinates before
//    step s and of step s's parameters alone, and the order in which the atoms
//    of a step are moved does not matter. Atom i is created by one step (N, CA
//    and C at the origin; O at (0, 1.01575, 0.71123) right after the C step)
//    and then moved by every later step, in step order. Computing all step
//    parameters first, in step order, and then carrying each atom through its
//    own steps gives every atom the values the plain loop gives it. The
//    parameters are the same Reals: the same functions of the same arguments
//    (a cosine does not depend on when it is taken). The first residue's phi
//    moves nothing but is checked like every torsion, so error 5 comes at the
//    same step; nothing is printed or written between the steps, so raising it
//    before any atom is placed is not observable.
//
// 2. Each assignment is one rounding of an exact sum. Each right-hand side is
//    S = a*b + c*d (or z + bondLength) over Reals. A Real has 24 significant
//    bits and an exponent from -149 to 127, so a*b has at most 48 significant
//    bits and a magnitude within 2^-298 .. 2^256: it is exact in a double and
//    in the extended format. The plain loop stores RN24(E), E = RN64(S); the
//    fast path computes D = RN53(S) and stores RN24(D). x - y is x + (-y), the
//    products are exact and addition commutes, so "x*ct - dy*st" has the same
//    S as "-dy*st + x*ct".
//
// 3. When RN24(D) = RN24(E). Rounding is monotonic, so for a midpoint m:
//    S < m gives D <= m and E <= m, S > m gives D >= m and E >= m. Let
//    2^-126 <= |D| <= 2^127 with D no midpoint, and m1 < D < m2 the midpoints
//    next to it. Then m1 < S < m2 (S <= m1 would give D <= m1). E lies in
//    [m1, m2]; were E = m1, S would lie within half an extended unit of m1,
//    and m1 (an odd multiple of half a Real unit, no power of two) is a
//    double with the same spacing on both sides, 2^11 times coarser, so D
//    would be m1 too. So m1 < E < m2 as well, and RN24 maps D and E to the
//    one Real between m1 and m2. If D = S (no rounding in the double), E = S
//    too and the results agree whatever S is.
//
// 4. Two roundings to a Real in a double. (a) For dz: hi = p - (p - D) with
//    p = D * C, C = 2^29 + 1 (Veltkamp's splitting), is RN24(D) for
//    2^-126 <= |D| <= 2^127, ties to even included, and D itself for a D of
//    at most 24 significant bits. Scaling by powers of two is exact here, so
//    take 1 <= D < 2 (the sign is symmetric), s = 2^29 * D, a multiple of
//    2^-23. If C*D < 2^30, p lies in [2^29, 2^30] where doubles are spaced
//    2^-23: p = s + D1 with D1 the multiple of 2^-23 nearest to D; in a tie
//    the even p is taken, and s is even in units of 2^-23 when D is a
//    midpoint, so D1 is the even one. Then p - D = s - e, |e| = |D - D1| <=
//    2^-24, rounds to s (on a tie to the even s again; s > 2^29 unless D = 1,
//    e = 0), and hi = p - s = D1 = RN24(D). If C*D >= 2^30, D > 2 - 2^-28:
//    p - D lies within 2^-23 of s, rounds to a multiple of 2^-23 within 2^-24
//    of it, and hi, exact, is a multiple of 2^-23 within 2^-24 of D: that is
//    2 = RN24(D). (b) For the sums the guard passes (5: no midpoint,
//    2^-126 <= |D| < 2^126): add half a Real unit (2^28) to the bits and
//    clear the 29 bits below a Real's. Below half a unit nothing carries and
//    the Real below |D| remains; above it the carry gives the Real above
//    (through the exponent when the fraction overflows). That is RN24(D);
//    only a tie, a midpoint, would need the even one. (The tests compare (a)
//    with the processor's own conversion.)
//
// 5. The guard. A lane is done again for the whole step on the extended path,
//    with the plain loop's own arithmetic (MoveAtomsPlain), when any of the
//    double sums of dy, z, y and x is a midpoint (its fraction bits below a
//    Real's are 1 and 28 zeros) or lies outside 2^-126 <= |D| < 2^126 (zero,
//    the subnormal range, large, infinite, not a number). All other lanes
//    store RN24(D) = RN24(E) by 3 and 4, and stay within 2^126. The low 32
//    bits of a double hold the 29 bits of the midpoint test, and the high 32
//    bits the sign and exponent that decide the range (its ends have zero low
//    halves), so the kernels test the two halves separately. dz needs no
//    test: with |z| <= 2^126 and |bondLength| <= 2^126 (a step table with a
//    larger or non-finite bond length takes the plain loop), D = S unless the
//    operands' exponents differ by 29 or more; then the smaller is below 2^-5
//    of a Real unit of the larger, a Real whose nearest midpoints are a
//    quarter unit away or more, so D is no midpoint, and |S| >= 2^-121. If
//    D = S and |D| < 2^-126, D is a multiple of 2^-149, a Real. Either way
//    hi = RN24(D) = RN24(E). A lane that the extended path leaves beyond 2^126
//    or not finite (or that starts so) is done on the extended path at every
//    later step. The guard fires where it must: with y = 1 + 2^-23, ca = 1,
//    dz = 1 + 2^-15, sa = (1 - 2^-15) 2^-24, S = 1 + 2^-23 + 2^-24 - 2^-54,
//    D = 1 + 2^-23 + 2^-24 is a midpoint and RN24(D) = 1 + 2^-22, while E = S
//    and RN24(E) = 1 + 2^-23.
//
// 6. The environment. The double arithmetic is SSE, governed by MXCSR: every
//    thread sets it to round to nearest with no flush-to-zero and no
//    denormals-are-zero for the computation (the caller's is put back). The
//    extended path is x87 code like the plain loop's, under the x87 control
//    word: workers take the caller's, and when it is not the default (64-bit
//    precision, round to nearest) the plain loop itself is used. A fused
//    multiply-add would skip the rounding of p in 4a (the products of the
//    sums are exact, so fusing them would change nothing): the build passes
//    -ffp-contract=off, the intrinsics here are separate multiplies and adds,
//    the AVX2 code is compiled for AVX2 without FMA, and p goes through an
//    empty asm that no contraction crosses. Fast-math is refused in
//    arithmetic.hpp.
//
// 7. Speed. Atoms are carried in groups kept in registers across all their
//    steps: AVX2 groups of 2 vectors of 4 doubles, or SSE2 groups of 4
//    vectors of 2, interleaved so that the dependent roundings of one vector
//    overlap the others'. Lanes not created yet at a group's first steps are
//    masked. The guard gathers the high and the low halves of the sums' bits
//    and tests them all at once, so the lanes are looked at one by one only
//    when one of them may need it. Long chains split into groups that worker
//    threads take from the heaviest (the first atoms, moved by nearly every
//    step) to the lightest, so that the threads finish together; the
//    torsions' cosines and sines are shared out first.
#include "backbone/fast_chain.hpp"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "backbone/chain_builder.hpp"
#include "backbone/program_data.hpp"
#include "textio/errors.hpp"

namespace pepchain {
namespace {

// A step's parameters as doubles (exact), laid out for broadcasting.
struct StepValues {
  double bondLength, ca, sa, ct, st;
};

StepValues ValuesOf(const ChainStep& step) {
  return {step.bondLength, step.ca, step.sa, step.ct, step.st};
}

// Veltkamp's splitter for a 53-bit double and a 24-bit Real: 2^29 + 1.
constexpr double kSplitter = 536870913.0;

// RN24(d) as a double (argument 4a). The empty asm makes p a rounded product
// whatever the compiler's contraction setting: p - d fused into one
// multiply-add would break the splitting.
inline double RoundToReal(double d) {
  double p = d * kSplitter;
  __asm__("" : "+x"(p));
  return p - (p - d);
}

// RN24(d) as a double for a d that passes the guard (argument 4b): half a
// Real unit added to the bits, the bits below a Real's cut off.
constexpr std::uint64_t kHalfRealUnit = 0x1000'0000ull;
constexpr std::uint64_t kRealBits = ~std::uint64_t{0x1FFF'FFFF};

inline double RoundGuardedToReal(double d) {
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(d) + kHalfRealUnit) & kRealBits);
}

// The guard's tests (argument 5) on the bits of a double sum. A midpoint's
// low 29 fraction bits are 1 and 28 zeros. The range is 2^-126 <= |d| < 2^126.
constexpr std::uint64_t kMidpointTail = 0x1000'0000ull;
constexpr std::uint64_t kTailMask = 0x1FFF'FFFFull;
constexpr std::uint64_t kAbsMask = 0x7FFF'FFFF'FFFF'FFFFull;
constexpr std::uint64_t kSmallestNormalBits = 0x3810'0000'0000'0000ull;  // 2^-126
constexpr std::uint64_t kRangeEndBits = 0x47D0'0000'0000'0000ull;        // 2^126

inline bool IsSuspect(double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const std::uint64_t magnitude = bits & kAbsMask;
  return (bits & kTailMask) == kMidpointTail || magnitude < kSmallestNormalBits ||
         magnitude >= kRangeEndBits;
}

// Whether a coordinate keeps the double path valid for the next step: finite
// and |v| <= 2^126.
inline bool IsRegular(double v) {
  return std::fabs(v) <= 0x1p126;
}

// Whether a step table suits the double path: finite bond lengths within 2^126.
bool StepsAreRegular(const std::vector<StepValues>& steps) {
  return std::all_of(steps.begin(), steps.end(),
                     [](const StepValues& p) { return IsRegular(p.bondLength); });
}

// One step's double sums for one lane, exactly as the kernels compute them;
// true when any of them needs the extended path.
inline bool StepIsSuspect(double x, double y, double z, const StepValues& p) {
  const double dz = RoundToReal(z + p.bondLength);
  const double dySum = y * p.ca + dz * p.sa;
  const double dy = RoundGuardedToReal(dySum);
  return IsSuspect(dySum) || IsSuspect(dz * p.ca - y * p.sa) || IsSuspect(dy * p.ct + x * p.st) ||
         IsSuspect(x * p.ct - dy * p.st);
}

// The most atoms a kernel holds at once.
constexpr int kMaxGroup = 32;

// The state of the atoms of a group through one step, for the lanes that the
// fast path leaves: before the step (old*) and after it (new*).
struct LaneValues {
  alignas(32) double oldX[kMaxGroup], oldY[kMaxGroup], oldZ[kMaxGroup];
  alignas(32) double newX[kMaxGroup], newY[kMaxGroup], newZ[kMaxGroup];
};

// Does step `p` again on the extended path for every lane of `candidates`
// that needs it: those in `sticky`, and those whose double sums the guard
// rejects. Lanes that come out irregular join `sticky`. Returns how many lanes
// were done again.
[[gnu::noinline, gnu::cold]] int RedoLanes(unsigned candidates, unsigned& sticky, LaneValues& v,
                                           const StepValues& p) {
  const StepRotation rotation{static_cast<Real>(p.ca), static_cast<Real>(p.sa),
                              static_cast<Real>(p.ct), static_cast<Real>(p.st)};
  const auto bondLength = static_cast<Real>(p.bondLength);
  int redone = 0;
  for (int lane = 0; lane < kMaxGroup; ++lane) {
    const unsigned bit = 1u << lane;
    if ((candidates & bit) == 0) continue;
    if ((sticky & bit) == 0 && !StepIsSuspect(v.oldX[lane], v.oldY[lane], v.oldZ[lane], p)) {
      continue;
    }
    Real x = static_cast<Real>(v.oldX[lane]);
    Real y = static_cast<Real>(v.oldY[lane]);
    Real z = static_cast<Real>(v.oldZ[lane]);
    MoveAtomsPlain(&x, &y, &z, 0, 0, bondLength, rotation);
    v.newX[lane] = x;
    v.newY[lane] = y;
    v.newZ[lane] = z;
    if (!IsRegular(x) || !IsRegular(y) || !IsRegular(z)) sticky |= bit;
    ++redone;
  }
  return redone;
}

// What one group of atoms needs: its coordinates (in and out), first steps and
// size, and the step table.
struct GroupWork {
  Real* x;
  Real* y;
  Real* z;
  const int* firstStep;
  int count;
};

struct StepTable {
  const StepValues* steps;
  int count;
  bool guard;
};

// The lanes of a group: loaded from its atoms (padding lanes at the origin,
// never active), with the step range and the irregular lanes.
struct GroupStart {
  int sMin, sMax;  // first steps of the group's atoms: smallest, largest
  unsigned valid;
  unsigned sticky;
};

GroupStart LoadGroup(const GroupWork& g, const StepTable& table, int width, LaneValues& v,
                     int* first) {
  GroupStart start{table.count, 0, (1u << g.count) - 1, 0};
  for (int l = 0; l < width; ++l) {
    const bool real = l < g.count;
    v.oldX[l] = real ? g.x[l] : 0.0;
    v.oldY[l] = real ? g.y[l] : 0.0;
    v.oldZ[l] = real ? g.z[l] : 0.0;
    first[l] = real ? g.firstStep[l] : table.count;
    if (!real) continue;
    start.sMin = std::min(start.sMin, first[l]);
    start.sMax = std::max(start.sMax, first[l]);
    if (!IsRegular(v.oldX[l]) || !IsRegular(v.oldY[l]) || !IsRegular(v.oldZ[l])) {
      start.sticky |= 1u << l;
    }
  }
  return start;
}

// The lanes of `first` that step s moves.
unsigned ActiveLanes(const int* first, int width, int s) {
  unsigned active = 0;
  for (int l = 0; l < width; ++l) active |= static_cast<unsigned>(first[l] <= s) << l;
  return active;
}

// ---------------------------------------------------------------------------
// The guard on 32-bit halves, for both kernels: the high halves of the sums
// gathered into vectors of their own, the low halves likewise. Shifted left
// by 1, a high half with 2^-126 <= |d| < 2^126 lies in [0x70200000,
// 0x8FA00000); adding kHighBias moves that onto the lowest signed values, up
// to kHighLimit. A low half shifted left by 3 is the smallest signed value
// exactly for a midpoint.
constexpr int kHighBias = 0x0FE0'0000;
constexpr int kHighLimit = static_cast<int>(0x9F7F'FFFFu);
constexpr int kMidpointLow = static_cast<int>(0x8000'0000u);
// Shuffles that take the high halves (odd 32-bit elements) and the low halves
// (even ones) of two vectors.
constexpr int kHighHalves = 0xDD;
constexpr int kLowHalves = 0x88;

// ---------------------------------------------------------------------------
// The portable kernel: SSE2, which every x86-64 processor has; kSse2Vectors
// vectors of 2 atoms, interleaved.

constexpr int kSse2Vectors = 4;
constexpr int kPortableGroup = 2 * kSse2Vectors;
static_assert(kPortableGroup <= kMaxGroup);

struct Vector2 {
  __m128d x, y, z;
};

struct StepVectors2 {
  __m128d bondLength, ca, sa, ct, st, splitter;
};

inline __m128d RoundToRealSse2(__m128d d, __m128d splitter) {
  __m128d p = _mm_mul_pd(d, splitter);
  __asm__("" : "+x"(p));  // a rounded product, as in RoundToReal
  return _mm_sub_pd(p, _mm_sub_pd(p, d));
}

inline __m128d RoundGuardedToRealSse2(__m128d d) {
  const __m128i half = _mm_set1_epi64x(static_cast<long long>(kHalfRealUnit));
  const __m128i keep = _mm_set1_epi64x(static_cast<long long>(kRealBits));
  return _mm_castsi128_pd(_mm_and_si128(_mm_add_epi64(_mm_castpd_si128(d), half), keep));
}

// All ones in the 32-bit elements where a sum of the four is outside the
// range or a midpoint (SSE2 has no 32-bit minimum and maximum).
inline __m128i SuspectHalves(__m128d a, __m128d b, __m128d c, __m128d d) {
  const __m128 ab = _mm_castpd_ps(a), bb = _mm_castpd_ps(b);
  const __m128 cb = _mm_castpd_ps(c), db = _mm_castpd_ps(d);
  const __m128i bias = _mm_set1_epi32(kHighBias), limit = _mm_set1_epi32(kHighLimit);
  const __m128i midpoint = _mm_set1_epi32(kMidpointLow);
  const auto outside = [&](__m128 u, __m128 v) {
    const __m128i high = _mm_castps_si128(_mm_shuffle_ps(u, v, kHighHalves));
    return _mm_cmpgt_epi32(_mm_add_epi32(_mm_slli_epi32(high, 1), bias), limit);
  };
  const auto onMidpoint = [&](__m128 u, __m128 v) {
    const __m128i low = _mm_castps_si128(_mm_shuffle_ps(u, v, kLowHalves));
    return _mm_cmpeq_epi32(_mm_slli_epi32(low, 3), midpoint);
  };
  return _mm_or_si128(_mm_or_si128(outside(ab, bb), outside(cb, db)),
                      _mm_or_si128(onMidpoint(ab, bb), onMidpoint(cb, db)));
}

inline Vector2 MoveVector2(const Vector2& v, const StepVectors2& p, __m128i& suspect) {
  const __m128d dz = RoundToRealSse2(_mm_add_pd(v.z, p.bondLength), p.splitter);
  const __m128d dySum = _mm_add_pd(_mm_mul_pd(v.y, p.ca), _mm_mul_pd(dz, p.sa));
  const __m128d dy = RoundGuardedToRealSse2(dySum);
  const __m128d zSum = _mm_sub_pd(_mm_mul_pd(dz, p.ca), _mm_mul_pd(v.y, p.sa));
  const __m128d ySum = _mm_add_pd(_mm_mul_pd(dy, p.ct), _mm_mul_pd(v.x, p.st));
  const __m128d xSum = _mm_sub_pd(_mm_mul_pd(v.x, p.ct), _mm_mul_pd(dy, p.st));
  suspect = _mm_or_si128(suspect, SuspectHalves(dySum, zSum, ySum, xSum));
  return {RoundGuardedToRealSse2(xSum), RoundGuardedToRealSse2(ySum), RoundGuardedToRealSse2(zSum)};
}

template <bool kMasked>
inline void StepSse2(Vector2 (&v)[kSse2Vectors], const __m128i (&first)[kSse2Vectors],
                     const int* firstLane, int s, const StepTable& table, GroupStart& start,
                     LaneValues& spill, std::uint64_t& redone) {
  constexpr int K = kSse2Vectors;
  const StepValues& values = table.steps[s];
  const StepVectors2 p{_mm_set1_pd(values.bondLength), _mm_set1_pd(values.ca),
                       _mm_set1_pd(values.sa),         _mm_set1_pd(values.ct),
                       _mm_set1_pd(values.st),         _mm_set1_pd(kSplitter)};
  Vector2 n[K];
  __m128i suspect = _mm_setzero_si128();
  for (int k = 0; k < K; ++k) {
    n[k] = MoveVector2(v[k], p, suspect);
    if constexpr (kMasked) {
      // first[k] holds each lane's first step in both halves of the lane.
      const __m128d active = _mm_castsi128_pd(_mm_cmpgt_epi32(_mm_set1_epi32(s + 1), first[k]));
      const auto keep = [&active](__m128d before, __m128d after) {
        return _mm_or_pd(_mm_and_pd(active, after), _mm_andnot_pd(active, before));
      };
      n[k] = {keep(v[k].x, n[k].x), keep(v[k].y, n[k].y), keep(v[k].z, n[k].z)};
    }
  }
  if ((_mm_movemask_epi8(suspect) != 0 || start.sticky != 0) && table.guard) [[unlikely]] {
    for (int k = 0; k < K; ++k) {
      _mm_store_pd(spill.oldX + 2 * k, v[k].x);
      _mm_store_pd(spill.oldY + 2 * k, v[k].y);
      _mm_store_pd(spill.oldZ + 2 * k, v[k].z);
      _mm_store_pd(spill.newX + 2 * k, n[k].x);
      _mm_store_pd(spill.newY + 2 * k, n[k].y);
      _mm_store_pd(spill.newZ + 2 * k, n[k].z);
    }
    const unsigned active = start.valid & (kMasked ? ActiveLanes(firstLane, 2 * K, s) : ~0u);
    redone += RedoLanes(active, start.sticky, spill, values);
    for (int k = 0; k < K; ++k) {
      n[k] = {_mm_load_pd(spill.newX + 2 * k), _mm_load_pd(spill.newY + 2 * k),
              _mm_load_pd(spill.newZ + 2 * k)};
    }
  }
  for (int k = 0; k < K; ++k) v[k] = n[k];
}

void CarryGroupPortable(const GroupWork& g, const StepTable& table, std::uint64_t& redone) {
  constexpr int K = kSse2Vectors;
  constexpr int kWidth = kPortableGroup;
  LaneValues spill;
  int first[kWidth];
  GroupStart start = LoadGroup(g, table, kWidth, spill, first);
  if (start.sMin >= table.count) return;
  __m128i firstVector[K];
  Vector2 v[K];
  for (int k = 0; k < K; ++k) {
    firstVector[k] = _mm_set_epi32(first[2 * k + 1], first[2 * k + 1], first[2 * k], first[2 * k]);
    v[k] = {_mm_load_pd(spill.oldX + 2 * k), _mm_load_pd(spill.oldY + 2 * k),
            _mm_load_pd(spill.oldZ + 2 * k)};
  }
  int s = start.sMin;
  for (; s < start.sMax && s < table.count; ++s) {
    StepSse2<true>(v, firstVector, first, s, table, start, spill, redone);
  }
  for (; s < table.count; ++s)
    StepSse2<false>(v, firstVector, first, s, table, start, spill, redone);
  alignas(16) double out[3][kWidth];
  for (int k = 0; k < K; ++k) {
    _mm_store_pd(out[0] + 2 * k, v[k].x);
    _mm_store_pd(out[1] + 2 * k, v[k].y);
    _mm_store_pd(out[2] + 2 * k, v[k].z);
  }
  for (int l = 0; l < g.count; ++l) {
    g.x[l] = static_cast<Real>(out[0][l]);
    g.y[l] = static_cast<Real>(out[1][l]);
    g.z[l] = static_cast<Real>(out[2][l]);
  }
}

// ---------------------------------------------------------------------------
// The AVX2 kernel: kAvx2Vectors vectors of 4 atoms, interleaved.

// Two vectors: with three or more the compiler keeps them in memory, and two
// already overlap each other's dependent roundings (measured).
constexpr int kAvx2Vectors = 2;
constexpr int kAvx2Group = 4 * kAvx2Vectors;
static_assert(kAvx2Group <= kMaxGroup);

#define PEPCHAIN_AVX2 __attribute__((target("avx2"), always_inline)) inline

PEPCHAIN_AVX2 __m256d RoundToRealAvx2(__m256d d, __m256d splitter) {
  __m256d p = _mm256_mul_pd(d, splitter);
  __asm__("" : "+x"(p));  // a rounded product, as in RoundToReal
  return _mm256_sub_pd(p, _mm256_sub_pd(p, d));
}

PEPCHAIN_AVX2 __m256d RoundGuardedToRealAvx2(__m256d d) {
  const __m256i half = _mm256_set1_epi64x(static_cast<long long>(kHalfRealUnit));
  const __m256i keep = _mm256_set1_epi64x(static_cast<long long>(kRealBits));
  return _mm256_castsi256_pd(
      _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(d), half), keep));
}

// The guard on 32-bit halves (see kHighBias), as a maximum and a minimum.
struct GuardSummary {
  __m256i highest;  // largest biased high half
  __m256i lowest;   // smallest shifted low half
};

PEPCHAIN_AVX2 GuardSummary SummarizeSums(__m256d a, __m256d b, __m256d c, __m256d d) {
  const __m256i bias = _mm256_set1_epi32(kHighBias);
  const __m256 ab = _mm256_castpd_ps(a), bb = _mm256_castpd_ps(b);
  const __m256 cb = _mm256_castpd_ps(c), db = _mm256_castpd_ps(d);
  const __m256i highAB = _mm256_castps_si256(_mm256_shuffle_ps(ab, bb, kHighHalves));
  const __m256i highCD = _mm256_castps_si256(_mm256_shuffle_ps(cb, db, kHighHalves));
  const __m256i lowAB = _mm256_castps_si256(_mm256_shuffle_ps(ab, bb, kLowHalves));
  const __m256i lowCD = _mm256_castps_si256(_mm256_shuffle_ps(cb, db, kLowHalves));
  return {_mm256_max_epi32(_mm256_add_epi32(_mm256_slli_epi32(highAB, 1), bias),
                           _mm256_add_epi32(_mm256_slli_epi32(highCD, 1), bias)),
          _mm256_min_epi32(_mm256_slli_epi32(lowAB, 3), _mm256_slli_epi32(lowCD, 3))};
}

PEPCHAIN_AVX2 bool SummaryIsClean(const GuardSummary& s) {
  const __m256i outside = _mm256_cmpgt_epi32(s.highest, _mm256_set1_epi32(kHighLimit));
  const __m256i midpoint = _mm256_cmpeq_epi32(s.lowest, _mm256_set1_epi32(kMidpointLow));
  return _mm256_testz_si256(_mm256_or_si256(outside, midpoint), _mm256_set1_epi32(-1)) != 0;
}

// Four atoms of a group.
struct Vector4 {
  __m256d x, y, z;
};

// A step's parameters, broadcast.
struct StepVectors {
  __m256d bondLength, ca, sa, ct, st, splitter;
};

PEPCHAIN_AVX2 StepVectors BroadcastStep(const StepValues& p) {
  return {_mm256_broadcast_sd(&p.bondLength), _mm256_broadcast_sd(&p.ca),
          _mm256_broadcast_sd(&p.sa),         _mm256_broadcast_sd(&p.ct),
          _mm256_broadcast_sd(&p.st),         _mm256_set1_pd(kSplitter)};
}

// The five assignments for four atoms, with the guard's summary of the sums.
PEPCHAIN_AVX2 Vector4 MoveVector(const Vector4& v, const StepVectors& p, GuardSummary& summary) {
  const __m256d dz = RoundToRealAvx2(_mm256_add_pd(v.z, p.bondLength), p.splitter);
  const __m256d dySum = _mm256_add_pd(_mm256_mul_pd(v.y, p.ca), _mm256_mul_pd(dz, p.sa));
  const __m256d dy = RoundGuardedToRealAvx2(dySum);
  const __m256d zSum = _mm256_sub_pd(_mm256_mul_pd(dz, p.ca), _mm256_mul_pd(v.y, p.sa));
  const __m256d ySum = _mm256_add_pd(_mm256_mul_pd(dy, p.ct), _mm256_mul_pd(v.x, p.st));
  const __m256d xSum = _mm256_sub_pd(_mm256_mul_pd(v.x, p.ct), _mm256_mul_pd(dy, p.st));
  summary = SummarizeSums(dySum, zSum, ySum, xSum);
  return {RoundGuardedToRealAvx2(xSum), RoundGuardedToRealAvx2(ySum), RoundGuardedToRealAvx2(zSum)};
}

PEPCHAIN_AVX2 GuardSummary Combine(const GuardSummary& a, const GuardSummary& b) {
  return {_mm256_max_epi32(a.highest, b.highest), _mm256_min_epi32(a.lowest, b.lowest)};
}

// The new values of the lanes that step s moves, the old ones elsewhere.
PEPCHAIN_AVX2 Vector4 KeepInactive(const Vector4& before, const Vector4& after, __m256i first,
                                   int s) {
  const __m256d active = _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(s + 1), first));
  return {_mm256_blendv_pd(before.x, after.x, active), _mm256_blendv_pd(before.y, after.y, active),
          _mm256_blendv_pd(before.z, after.z, active)};
}

PEPCHAIN_AVX2 void StoreVector(const Vector4& v, double* x, double* y, double* z) {
  _mm256_store_pd(x, v.x);
  _mm256_store_pd(y, v.y);
  _mm256_store_pd(z, v.z);
}

PEPCHAIN_AVX2 Vector4 LoadVector(const double* x, const double* y, const double* z) {
  return {_mm256_load_pd(x), _mm256_load_pd(y), _mm256_load_pd(z)};
}

// kAvx2Vectors vectors of a group through one step; kMasked while some of
// its atoms are not created yet.
template <bool kMasked>
PEPCHAIN_AVX2 void StepAvx2(Vector4 (&v)[kAvx2Vectors], const __m256i (&first)[kAvx2Vectors],
                            const int* firstLane, int s, const StepTable& table, GroupStart& start,
                            LaneValues& spill, std::uint64_t& redone) {
  constexpr int K = kAvx2Vectors;
  const StepVectors p = BroadcastStep(table.steps[s]);
  Vector4 n[K];
  GuardSummary summary;
  for (int k = 0; k < K; ++k) {
    GuardSummary sums;
    n[k] = MoveVector(v[k], p, sums);
    summary = k == 0 ? sums : Combine(summary, sums);
    if constexpr (kMasked) n[k] = KeepInactive(v[k], n[k], first[k], s);
  }
  if ((!SummaryIsClean(summary) || start.sticky != 0) && table.guard) [[unlikely]] {
    for (int k = 0; k < K; ++k) {
      StoreVector(v[k], spill.oldX + 4 * k, spill.oldY + 4 * k, spill.oldZ + 4 * k);
      StoreVector(n[k], spill.newX + 4 * k, spill.newY + 4 * k, spill.newZ + 4 * k);
    }
    const unsigned active = start.valid & (kMasked ? ActiveLanes(firstLane, 4 * K, s) : ~0u);
    redone += RedoLanes(active, start.sticky, spill, table.steps[s]);
    for (int k = 0; k < K; ++k) {
      n[k] = LoadVector(spill.newX + 4 * k, spill.newY + 4 * k, spill.newZ + 4 * k);
    }
  }
  for (int k = 0; k < K; ++k) v[k] = n[k];
}

__attribute__((target("avx2"))) void CarryGroupAvx2(const GroupWork& g, const StepTable& table,
                                                    std::uint64_t& redone) {
  constexpr int K = kAvx2Vectors;
  constexpr int kWidth = kAvx2Group;
  LaneValues spill;
  alignas(32) long long firstWide[kWidth];
  int first[kWidth];
  GroupStart start = LoadGroup(g, table, kWidth, spill, first);
  if (start.sMin >= table.count) return;
  std::copy_n(first, kWidth, firstWide);
  __m256i firstVector[K];
  Vector4 v[K];
  for (int k = 0; k < K; ++k) {
    firstVector[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(firstWide + 4 * k));
    v[k] = LoadVector(spill.oldX + 4 * k, spill.oldY + 4 * k, spill.oldZ + 4 * k);
  }
  int s = start.sMin;
  for (; s < start.sMax && s < table.count; ++s) {
    StepAvx2<true>(v, firstVector, first, s, table, start, spill, redone);
  }
  for (; s < table.count; ++s) {
    StepAvx2<false>(v, firstVector, first, s, table, start, spill, redone);
  }
  alignas(16) float out[3][kWidth];
  for (int k = 0; k < K; ++k) {
    _mm_store_ps(out[0] + 4 * k, _mm256_cvtpd_ps(v[k].x));
    _mm_store_ps(out[1] + 4 * k, _mm256_cvtpd_ps(v[k].y));
    _mm_store_ps(out[2] + 4 * k, _mm256_cvtpd_ps(v[k].z));
  }
  for (int l = 0; l < g.count; ++l) {
    g.x[l] = out[0][l];
    g.y[l] = out[1][l];
    g.z[l] = out[2][l];
  }
}

#undef PEPCHAIN_AVX2

// ---------------------------------------------------------------------------
// The floating-point environment of a thread that computes.

// MXCSR with round to nearest, every exception masked, no flush-to-zero and
// no denormals-are-zero: the processor's reset value.
constexpr unsigned kDefaultMxcsr = 0x1F80;

// The x87 control word's precision and rounding fields, and their defaults:
// 64-bit significand, round to nearest.
constexpr unsigned kX87PrecisionAndRounding = 0x0F00;
constexpr unsigned kX87Extended = 0x0300;

unsigned short ReadX87ControlWord() {
  unsigned short word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void WriteX87ControlWord(unsigned short word) {
  __asm__ volatile("fldcw %0" : : "m"(word));
}

// Sets MXCSR for the computation and puts the previous value back at the end.
class ComputeEnvironment {
 public:
  ComputeEnvironment() : saved_(_mm_getcsr()) { _mm_setcsr(kDefaultMxcsr); }
  ~ComputeEnvironment() { _mm_setcsr(saved_); }
  ComputeEnvironment(const ComputeEnvironment&) = delete;
  ComputeEnvironment& operator=(const ComputeEnvironment&) = delete;

 private:
  unsigned saved_;
};

// ---------------------------------------------------------------------------
// Sharing the work out.

// Starting and joining a worker thread costs about as much as this many atom
// steps (some 40 microseconds here: a thread is started by the caller, one
// after the other). With W atom steps of work, T threads take about
// W / T + kThreadCost * T, least at T = sqrt(W / kThreadCost): so no thread
// is started below 4 * kThreadCost atom steps (some 100 residues).
constexpr std::uint64_t kThreadCost = 20'000;
// A residue's four cosines and sines cost about as much as this many atom steps.
constexpr std::uint64_t kTrigCost = 250;
// Residues per piece of the cosine-and-sine work.
constexpr int kTrigPiece = 32;

// The whole job: an optional first phase of torsion cosines and sines (for a
// chain), then the groups of atoms. Threads take pieces of each phase in turn.
struct CarryJob {
  // The atoms.
  Real* x = nullptr;
  Real* y = nullptr;
  Real* z = nullptr;
  const int* firstStep = nullptr;
  std::size_t count = 0;
  // The steps; a chain's are completed in the first phase.
  std::vector<StepValues>* steps = nullptr;
  bool guard = true;
  bool avx2 = false;
  // The first phase: the torsions of residues 1..residues (table order).
  const ResidueEntry* residues = nullptr;  // entry 1 is the first residue
  int residueCount = 0;

  int trigPieces = 0;
  std::atomic<int> nextTrigPiece{0};
  std::atomic<int> trigPiecesDone{0};
  std::size_t groupSize = 1;
  std::size_t groups = 0;
  std::atomic<std::size_t> nextGroup{0};
  std::atomic<std::uint64_t> redone{0};
};

// Fills ct and st of residue j's phi and psi steps (3(j-1) and 3(j-1)+1) for
// the residues of one piece. Equal torsions in a row share their values.
void ComputeTorsionPiece(CarryJob& job, int piece) {
  std::vector<StepValues>& steps = *job.steps;
  const int firstResidue = 1 + piece * kTrigPiece;
  const int lastResidue = std::min(job.residueCount, firstResidue + kTrigPiece - 1);
  Real lastPhi = 0, lastPsi = 0;
  double phiCos = 0, phiSin = 0, psiCos = 0, psiSin = 0;
  bool known = false;
  for (int j = firstResidue; j <= lastResidue; ++j) {
    const ResidueEntry& residue = job.residues[j];
    if (!known ||
        std::bit_cast<std::uint32_t>(residue.phiRadians) != std::bit_cast<std::uint32_t>(lastPhi)) {
      lastPhi = residue.phiRadians;
      const StoredCosineSine phi = StoredCosineAndSine(lastPhi);
      phiCos = phi.cosine;
      phiSin = phi.sine;
    }
    if (!known ||
        std::bit_cast<std::uint32_t>(residue.psiRadians) != std::bit_cast<std::uint32_t>(lastPsi)) {
      lastPsi = residue.psiRadians;
      const StoredCosineSine psi = StoredCosineAndSine(lastPsi);
      psiCos = psi.cosine;
      psiSin = psi.sine;
    }
    known = true;
    StepValues& phiStep = steps[static_cast<std::size_t>(3 * (j - 1))];
    StepValues& psiStep = steps[static_cast<std::size_t>(3 * (j - 1) + 1)];
    phiStep.ct = phiCos;
    phiStep.st = phiSin;
    psiStep.ct = psiCos;
    psiStep.st = psiSin;
  }
}

void CarryOneGroup(CarryJob& job, std::size_t group, std::uint64_t& redone) {
  const std::size_t begin = group * job.groupSize;
  const std::size_t size = std::min(job.groupSize, job.count - begin);
  const GroupWork work{job.x + begin, job.y + begin, job.z + begin, job.firstStep + begin,
                       static_cast<int>(size)};
  const StepTable table{job.steps->data(), static_cast<int>(job.steps->size()), job.guard};
  if (job.avx2) {
    CarryGroupAvx2(work, table, redone);
  } else {
    CarryGroupPortable(work, table, redone);
  }
}

// One thread's share: pieces of the first phase while there are any, then,
// once every piece is done, groups while there are any. Out of line, so that
// none of its arithmetic moves across the change of MXCSR around it.
[[gnu::noinline]] void WorkShare(CarryJob& job) {
  for (int piece; (piece = job.nextTrigPiece.fetch_add(1)) < job.trigPieces;) {
    ComputeTorsionPiece(job, piece);
    if (job.trigPiecesDone.fetch_add(1) + 1 == job.trigPieces) job.trigPiecesDone.notify_all();
  }
  for (int done; (done = job.trigPiecesDone.load()) < job.trigPieces;) {
    job.trigPiecesDone.wait(done);
  }
  std::uint64_t redone = 0;
  for (std::size_t group; (group = job.nextGroup.fetch_add(1)) < job.groups;) {
    CarryOneGroup(job, group, redone);
  }
  job.redone.fetch_add(redone);
}

void Work(CarryJob& job) {
  const ComputeEnvironment environment;
  WorkShare(job);
}

// Runs the job on `threads` threads, the caller's included. A thread that
// cannot be started (no memory for its stack or its state, too many threads)
// leaves its share to the others: with none started, the caller does it all.
void Run(CarryJob& job, int threads) {
  job.groupSize = job.avx2 ? kAvx2Group : kPortableGroup;
  job.groups = (job.count + job.groupSize - 1) / job.groupSize;
  job.trigPieces = (job.residueCount + kTrigPiece - 1) / kTrigPiece;
  std::vector<std::thread> workers;
  if (threads > 1) {
    const unsigned short x87 = ReadX87ControlWord();
    try {
      workers.reserve(static_cast<std::size_t>(threads - 1));
      for (int t = 1; t < threads; ++t) {
        workers.emplace_back([&job, x87] {
          WriteX87ControlWord(x87);
          Work(job);
        });
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  Work(job);
  for (std::thread& worker : workers) worker.join();
}

bool UseAvx2(FastKernel kernel) {
  switch (kernel) {
    case FastKernel::kPortable:
      return false;
    case FastKernel::kAvx2:
    case FastKernel::kAuto:
      break;
  }
  return Avx2Available();
}

int ThreadsFor(std::uint64_t work, const FastChainOptions& options) {
  const auto worth = static_cast<int>(std::sqrt(static_cast<double>(work / kThreadCost)));
  if (worth <= 1 || options.threads == 1) return 1;
  static const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int limit = options.threads > 0 ? options.threads : processors;
  return std::min(limit, worth);
}

bool X87IsDefault() {
  return (ReadX87ControlWord() & kX87PrecisionAndRounding) == kX87Extended;
}

}  // namespace

double RoundToRealInDoubles(double d) {
  return RoundToReal(d);
}

bool Avx2Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

void CarryAtoms(Real* x, Real* y, Real* z, const int* firstStep, std::size_t count,
                const std::vector<ChainStep>& steps, const FastChainOptions& options) {
  std::vector<StepValues> values;
  values.reserve(steps.size());
  for (const ChainStep& step : steps) values.push_back(ValuesOf(step));
  if (options.redoneSteps != nullptr) *options.redoneSteps = 0;
  if (!X87IsDefault() || !StepsAreRegular(values)) {
    // The reference arithmetic itself, atom by atom.
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t s = static_cast<std::size_t>(std::max(0, firstStep[i])); s < steps.size();
           ++s) {
        const ChainStep& p = steps[s];
        MoveAtomsPlain(x + i, y + i, z + i, 0, 0, p.bondLength, {p.ca, p.sa, p.ct, p.st});
      }
    }
    return;
  }
  std::vector<int> first(firstStep, firstStep + count);
  std::uint64_t work = 0;
  for (int& f : first) {
    f = std::clamp(f, 0, static_cast<int>(steps.size()));
    work += steps.size() - static_cast<std::size_t>(f);
  }
  CarryJob job;
  job.x = x;
  job.y = y;
  job.z = z;
  job.firstStep = first.data();
  job.count = count;
  job.steps = &values;
  job.guard = options.guardRoundings;
  job.avx2 = UseAvx2(options.kernel);
  Run(job, ThreadsFor(work, options));
  if (options.redoneSteps != nullptr) *options.redoneSteps = job.redone.load();
}

void PlaceChainFast(const FastChainOptions& options) {
  ProgramData& program = Program();
  program.atomCount = 0;
  const int residues = program.residueCount;
  program.SizeTablesFor(residues);
  if (options.redoneSteps != nullptr) *options.redoneSteps = 0;
  if (residues < 1) return;
  if (!X87IsDefault()) {
    PlaceChainPlain();
    return;
  }

  // The torsions in step order, as the plain loop checks them.
  textio::SetStatementLine(2115);
  for (int j = 1; j <= residues; ++j) {
    const ResidueEntry& residue = program.residueTable[static_cast<std::size_t>(j)];
    for (const Real torsion : {residue.phiRadians, residue.psiRadians}) {
      if (std::fabs(static_cast<Extended>(torsion)) > kLargestTorsion) textio::RaiseError(5);
    }
  }

  // The steps, but for the torsions' cosines and sines (the first phase).
  const GeometryConstants& c = program.constants;
  const StoredCosineSine n = StoredCosineAndSine(c.thetaN);
  const StoredCosineSine ca = StoredCosineAndSine(c.thetaCA);
  const StoredCosineSine cc = StoredCosineAndSine(c.thetaC);
  const StoredCosineSine omega = StoredCosineAndSine(c.omega);
  const double nCos = n.cosine, nSin = n.sine;
  const double caCos = ca.cosine, caSin = ca.sine;
  const double cCos = cc.cosine, cSin = cc.sine;
  const double omegaCos = omega.cosine, omegaSin = omega.sine;
  const auto stepCount = static_cast<std::size_t>(3 * residues);
  std::vector<StepValues> steps(stepCount);
  for (std::size_t s = 0; s < stepCount; s += 3) {
    steps[s] = {kBondN, nCos, nSin, 0, 0};
    steps[s + 1] = {kBondCA, caCos, caSin, 0, 0};
    steps[s + 2] = {kBondC, cCos, cSin, omegaCos, omegaSin};
  }

  // The atoms where they are created, and the step that first moves each.
  AtomTable& atoms = program.atomTable;
  const auto atomCount = static_cast<std::size_t>(4 * residues);
  std::vector<int> firstStep(atomCount);
  static const std::string kNames[4] = {" N ", " CA", " C ", " O "};
  for (std::size_t a = 0; a < atomCount; ++a) {
    const std::size_t residue = a / 4;  // from 0
    const std::size_t kind = a % 4;     // N, CA, C, O
    const std::size_t index = a + 1;    // the table's index
    atoms.name[index] = kNames[kind];
    atoms.x[index] = 0;
    atoms.y[index] = kind == 3 ? kOxygenY : 0;
    atoms.z[index] = kind == 3 ? kOxygenZ : 0;
    firstStep[a] = static_cast<int>(3 * residue + std::min<std::size_t>(kind + 1, 3));
  }
  const auto r = static_cast<std::uint64_t>(residues);
  const std::uint64_t work = 6 * r * r + kTrigCost * r;

  CarryJob job;
  job.x = atoms.x.data() + 1;
  job.y = atoms.y.data() + 1;
  job.z = atoms.z.data() + 1;
  job.firstStep = firstStep.data();
  job.count = atomCount;
  job.steps = &steps;
  job.guard = options.guardRoundings;
  job.avx2 = UseAvx2(options.kernel);
  job.residues = program.residueTable.data();
  job.residueCount = residues;
  Run(job, ThreadsFor(work, options));
  program.atomCount = static_cast<Int16>(atomCount);
  if (options.redoneSteps != nullptr) *options.redoneSteps = job.redone.load();
}

}  // namespace pepchain
