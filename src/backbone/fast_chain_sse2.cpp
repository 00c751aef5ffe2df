// The portable kernel of the fast placement: SSE2, which every x86-64
// processor has; kVectors vectors of 2 atoms, interleaved. Why it is exact:
// the top of fast_chain.cpp.
#include <emmintrin.h>

#include "backbone/fast_chain_kernel.hpp"

namespace pepchain::fast_chain {
namespace {

struct Sse2 {
  using Vector = __m128d;
  static constexpr int kLanes = 2;
  // Four vectors, two at a time through a step (measured, 2000 residues:
  // one at a time 2.3 ns per update, two 1.9 ns).
  static constexpr int kVectors = 4;
  static constexpr int kInterleaved = 2;

  static Vector Broadcast(const double* p) { return _mm_load1_pd(p); }
  static Vector Load(const double* p) { return _mm_load_pd(p); }
  static void Store(double* p, Vector v) { _mm_store_pd(p, v); }
  static Vector Add(Vector a, Vector b) { return _mm_add_pd(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm_sub_pd(a, b); }
  static Vector Mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
  static constexpr bool kFused = false;

  static Vector RoundToReal(Vector d) {
    __m128d p = _mm_mul_pd(d, _mm_set1_pd(kSplitter));
    __asm__("" : "+x"(p));  // a rounded product (4a)
    return _mm_sub_pd(p, _mm_sub_pd(p, d));
  }

  static Vector RoundGuardedToReal(Vector d) {
    const __m128i half = _mm_set1_epi64x(static_cast<long long>(kHalfRealUnit));
    const __m128i keep = _mm_set1_epi64x(static_cast<long long>(kRealBits));
    return _mm_castsi128_pd(_mm_and_si128(_mm_add_epi64(_mm_castpd_si128(d), half), keep));
  }

  // All ones in the 32-bit halves that are suspect (SSE2 has no 32-bit
  // maximum, so each tested half is compared with the limit).
  using Summary = __m128i;

  static __m128i Suspect(Vector d) {
    const __m128i tested =
        _mm_add_epi32(_mm_and_si128(_mm_castpd_si128(d), _mm_set1_epi64x(kTestedBits)),
                      _mm_set1_epi64x(kTestBias));
    return _mm_cmpgt_epi32(tested, _mm_set1_epi64x(kTestLimit));
  }

  static Summary Summarize(Vector a, Vector b, Vector c, Vector d) {
    return _mm_or_si128(_mm_or_si128(Suspect(a), Suspect(b)), _mm_or_si128(Suspect(c), Suspect(d)));
  }

  static Summary Combine(Summary a, Summary b) { return _mm_or_si128(a, b); }
  static bool IsClean(Summary s) { return _mm_movemask_epi8(s) == 0; }

  // Each lane's first step in both 32-bit halves of the lane.
  using First = __m128i;
  static First LoadFirst(const int* first) {
    return _mm_set_epi32(first[1], first[1], first[0], first[0]);
  }
  static Vector Select(First first, int s, Vector before, Vector after) {
    const __m128d active = _mm_castsi128_pd(_mm_cmpgt_epi32(_mm_set1_epi32(s + 1), first));
    return _mm_or_pd(_mm_and_pd(active, after), _mm_andnot_pd(active, before));
  }
};

}  // namespace

const Kernel kSse2Kernel = KernelOf<Sse2>();

}  // namespace pepchain::fast_chain
