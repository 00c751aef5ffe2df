// The AVX-512 kernel of the fast placement: kVectors vectors of 8 atoms,
// interleaved. This file alone is compiled for AVX-512F, and runs only where
// the processor has it. Why it is exact: the top of fast_chain.cpp.
// GCC's AVX-512 intrinsics start some results from a deliberately undefined
// vector, which its own uninitialized-use warning then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "backbone/fast_chain_kernel.hpp"

namespace pepchain::fast_chain {
namespace {

struct Avx512 {
  using Vector = __m512d;
  static constexpr int kLanes = 8;
  // Four vectors, 32 atoms: the most a group holds (kMaxGroup), in 12 of
  // the 32 registers.
  static constexpr int kVectors = 4;

  static Vector Broadcast(const double* p) { return _mm512_set1_pd(*p); }
  static Vector Load(const double* p) { return _mm512_load_pd(p); }
  static void Store(double* p, Vector v) { _mm512_store_pd(p, v); }
  static Vector Add(Vector a, Vector b) { return _mm512_add_pd(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm512_sub_pd(a, b); }
  static Vector Mul(Vector a, Vector b) { return _mm512_mul_pd(a, b); }

  static Vector RoundToReal(Vector d) {
    __m512d p = _mm512_mul_pd(d, _mm512_set1_pd(kSplitter));
    __asm__("" : "+v"(p));  // a rounded product (4a)
    return _mm512_sub_pd(p, _mm512_sub_pd(p, d));
  }

  static Vector RoundGuardedToReal(Vector d) {
    const __m512i half = _mm512_set1_epi64(static_cast<long long>(kHalfRealUnit));
    const __m512i keep = _mm512_set1_epi64(static_cast<long long>(kRealBits));
    return _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_add_epi64(_mm512_castpd_si512(d), half), keep));
  }

  // The guard as a maximum of the biased high halves and a minimum of the
  // shifted low halves.
  struct Summary {
    __m512i highest;
    __m512i lowest;
  };

  static Summary Summarize(Vector a, Vector b, Vector c, Vector d) {
    const __m512i bias = _mm512_set1_epi32(kHighBias);
    const __m512 ab = _mm512_castpd_ps(a), bb = _mm512_castpd_ps(b);
    const __m512 cb = _mm512_castpd_ps(c), db = _mm512_castpd_ps(d);
    const __m512i highAB = _mm512_castps_si512(_mm512_shuffle_ps(ab, bb, kHighHalves));
    const __m512i highCD = _mm512_castps_si512(_mm512_shuffle_ps(cb, db, kHighHalves));
    const __m512i lowAB = _mm512_castps_si512(_mm512_shuffle_ps(ab, bb, kLowHalves));
    const __m512i lowCD = _mm512_castps_si512(_mm512_shuffle_ps(cb, db, kLowHalves));
    return {_mm512_max_epi32(_mm512_add_epi32(_mm512_slli_epi32(highAB, 1), bias),
                             _mm512_add_epi32(_mm512_slli_epi32(highCD, 1), bias)),
            _mm512_min_epi32(_mm512_slli_epi32(lowAB, 3), _mm512_slli_epi32(lowCD, 3))};
  }

  static Summary Combine(const Summary& a, const Summary& b) {
    return {_mm512_max_epi32(a.highest, b.highest), _mm512_min_epi32(a.lowest, b.lowest)};
  }

  static bool IsClean(const Summary& s) {
    const __mmask16 outside = _mm512_cmpgt_epi32_mask(s.highest, _mm512_set1_epi32(kHighLimit));
    const __mmask16 midpoint = _mm512_cmpeq_epi32_mask(s.lowest, _mm512_set1_epi32(kMidpointLow));
    return (outside | midpoint) == 0;
  }

  using First = __m512i;  // 64-bit first steps
  static First LoadFirst(const int* first) {
    return _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)));
  }
  static Vector Select(First first, int s, Vector before, Vector after) {
    const __mmask8 active = _mm512_cmple_epi64_mask(first, _mm512_set1_epi64(s));
    return _mm512_mask_blend_pd(active, before, after);
  }
};

}  // namespace

const Kernel kAvx512Kernel = KernelOf<Avx512>();

}  // namespace pepchain::fast_chain
