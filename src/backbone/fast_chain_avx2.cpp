// The AVX2 kernel of the fast placement: kVectors vectors of 4 atoms,
// interleaved. This file alone is compiled for AVX2 (without FMA), and runs
// only where the processor has it. Why it is exact: the top of fast_chain.cpp.
#include <immintrin.h>

#include "backbone/fast_chain_kernel.hpp"

namespace pepchain::fast_chain {
namespace {

struct Avx2 {
  using Vector = __m256d;
  static constexpr int kLanes = 4;
  // Four vectors: the state no longer fits the 16 registers, but the
  // interleaving hides more of the dependent roundings than it loses to
  // the spills (measured: 2 vectors 1.33 ns per update, 4 vectors 1.1 ns).
  static constexpr int kVectors = 4;

  static Vector Broadcast(const double* p) { return _mm256_broadcast_sd(p); }
  static Vector Load(const double* p) { return _mm256_load_pd(p); }
  static void Store(double* p, Vector v) { _mm256_store_pd(p, v); }
  static Vector Add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
  static Vector Mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }

  static Vector RoundToReal(Vector d) {
    __m256d p = _mm256_mul_pd(d, _mm256_set1_pd(kSplitter));
    __asm__("" : "+x"(p));  // a rounded product (4a)
    return _mm256_sub_pd(p, _mm256_sub_pd(p, d));
  }

  static Vector RoundGuardedToReal(Vector d) {
    const __m256i half = _mm256_set1_epi64x(static_cast<long long>(kHalfRealUnit));
    const __m256i keep = _mm256_set1_epi64x(static_cast<long long>(kRealBits));
    return _mm256_castsi256_pd(
        _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(d), half), keep));
  }

  // The guard as a maximum of the biased high halves and a minimum of the
  // shifted low halves.
  struct Summary {
    __m256i highest;
    __m256i lowest;
  };

  static Summary Summarize(Vector a, Vector b, Vector c, Vector d) {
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

  static Summary Combine(const Summary& a, const Summary& b) {
    return {_mm256_max_epi32(a.highest, b.highest), _mm256_min_epi32(a.lowest, b.lowest)};
  }

  static bool IsClean(const Summary& s) {
    const __m256i outside = _mm256_cmpgt_epi32(s.highest, _mm256_set1_epi32(kHighLimit));
    const __m256i midpoint = _mm256_cmpeq_epi32(s.lowest, _mm256_set1_epi32(kMidpointLow));
    return _mm256_testz_si256(_mm256_or_si256(outside, midpoint), _mm256_set1_epi32(-1)) != 0;
  }

  using First = __m256i;  // 64-bit first steps
  static First LoadFirst(const int* first) {
    return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)));
  }
  static Vector Select(First first, int s, Vector before, Vector after) {
    const __m256d active =
        _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(s + 1), first));
    return _mm256_blendv_pd(before, after, active);
  }
};

}  // namespace

const Kernel kAvx2Kernel = KernelOf<Avx2>();

}  // namespace pepchain::fast_chain
