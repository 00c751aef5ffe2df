// The AVX2 kernel of the fast placement: kVectors vectors of 4 atoms,
// interleaved. This file alone is compiled for AVX2 and FMA, and runs only
// where the processor has both. Why it is exact (fused multiply-adds
// included): the top of fast_chain.cpp.
#include <immintrin.h>

#include "backbone/fast_chain_kernel.hpp"

namespace pepchain::fast_chain {
namespace {

struct Avx2 {
  using Vector = __m256d;
  static constexpr int kLanes = 4;
  // Eight vectors, kept in memory between steps, all eight through a step
  // together (measured, 8191 residues: 4 vectors in registers 1.18 ns per
  // update; 8 in memory, 4 at a time, 0.78 ns; all 8 at a time 0.65 ns).
  static constexpr int kVectors = 8;
  static constexpr int kInterleaved = 8;

  static Vector Broadcast(const double* p) { return _mm256_broadcast_sd(p); }
  static Vector Load(const double* p) { return _mm256_load_pd(p); }
  static void Store(double* p, Vector v) { _mm256_store_pd(p, v); }
  static Vector Add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
  static Vector Mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
  static constexpr bool kFused = true;
  static Vector MulAdd(Vector a, Vector b, Vector c) { return _mm256_fmadd_pd(a, b, c); }
  static Vector MulSub(Vector a, Vector b, Vector c) { return _mm256_fmsub_pd(a, b, c); }
  static Vector NegMulAdd(Vector a, Vector b, Vector c) { return _mm256_fnmadd_pd(a, b, c); }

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

  // The guard as the largest of the sums' tested halves (signed).
  using Summary = __m256i;

  static __m256i Tested(Vector d) {
    return _mm256_add_epi32(
        _mm256_and_si256(_mm256_castpd_si256(d), _mm256_set1_epi64x(kTestedBits)),
        _mm256_set1_epi64x(kTestBias));
  }

  static Summary Summarize(Vector a, Vector b, Vector c, Vector d) {
    return _mm256_max_epi32(_mm256_max_epi32(Tested(a), Tested(b)),
                            _mm256_max_epi32(Tested(c), Tested(d)));
  }

  static Summary Combine(Summary a, Summary b) { return _mm256_max_epi32(a, b); }

  static bool IsClean(Summary s) {
    const __m256i suspect = _mm256_cmpgt_epi32(s, _mm256_set1_epi64x(kTestLimit));
    return _mm256_testz_si256(suspect, suspect) != 0;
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
