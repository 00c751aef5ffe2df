// The builder's AVX2 kernel: four lanes. This file alone is compiled for
// AVX2 (without FMA) and runs only where the processor has it. Why it gives
// the same bits as the others: the top of builder_kernel.hpp.
#include "structure/builder_kernel.hpp"

namespace pepchain::structure::builder_kernel {
namespace {

struct Avx2 {
  using V = double __attribute__((vector_size(32)));
  using Bits = unsigned long long __attribute__((vector_size(32)));
  static constexpr int kLanes = 4;
  static V Load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(double* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
  static Bits ToBits(V v) { return reinterpret_cast<Bits>(v); }
  static V FromBits(Bits b) { return reinterpret_cast<V>(b); }

  // Columns of 4: rows 0, 1, 2 and a spare lane.
  using Q = V;
  static Q Broadcast(double d) { return Q{} + d; }
  static Q Unit(int c) { return Q{c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0, 0}; }
  static void StoreFlipped(Q q, Vec3& to) {
    const Bits sign = {1ull << 63, 1ull << 63, 0, 0};
    const Q flipped = FromBits(ToBits(q) ^ sign);
    __builtin_memcpy(static_cast<void*>(&to), &flipped, sizeof to);
  }
};

}  // namespace

const Kernel kAvx2Kernel = KernelOf<Avx2>();

}  // namespace pepchain::structure::builder_kernel
