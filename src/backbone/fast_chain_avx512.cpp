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
  // Four vectors, 32 atoms: the most a group holds (kMaxGroup), all four
  // through a step at once.
  static constexpr int kVectors = 4;
  static constexpr int kInterleaved = 4;

  static Vector Broadcast(const double* p) { return _mm512_set1_pd(*p); }
  static Vector Load(const double* p) { return _mm512_load_pd(p); }
  static void Store(double* p, Vector v) { _mm512_store_pd(p, v); }
  static Vector Add(Vector a, Vector b) { return _mm512_add_pd(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm512_sub_pd(a, b); }
  static Vector Mul(Vector a, Vector b) { return _mm512_mul_pd(a, b); }
  static constexpr bool kFused = true;
  static Vector MulAdd(Vector a, Vector b, Vector c) { return _mm512_fmadd_pd(a, b, c); }
  static Vector MulSub(Vector a, Vector b, Vector c) { return _mm512_fmsub_pd(a, b, c); }
  static Vector NegMulAdd(Vector a, Vector b, Vector c) { return _mm512_fnmadd_pd(a, b, c); }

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

  // The guard as the largest of the sums' tested halves (signed).
  using Summary = __m512i;

  static __m512i Tested(Vector d) {
    return _mm512_add_epi32(
        _mm512_and_si512(_mm512_castpd_si512(d), _mm512_set1_epi64(kTestedBits)),
        _mm512_set1_epi64(kTestBias));
  }

  static Summary Summarize(Vector a, Vector b, Vector c, Vector d) {
    return _mm512_max_epi32(_mm512_max_epi32(Tested(a), Tested(b)),
                            _mm512_max_epi32(Tested(c), Tested(d)));
  }

  static Summary Combine(Summary a, Summary b) { return _mm512_max_epi32(a, b); }

  static bool IsClean(Summary s) {
    return _mm512_cmpgt_epi32_mask(s, _mm512_set1_epi64(kTestLimit)) == 0;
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
