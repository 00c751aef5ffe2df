// The builder's AVX-512 kernel: eight lanes (and columns of four). This file
// alone is compiled for AVX-512F and runs only where the processor has it.
// Why it gives the same bits as the others: the top of builder_kernel.hpp.
#include "structure/builder_kernel.hpp"

namespace pepchain::structure::builder_kernel {
namespace {

struct Avx512 {
  using V = double __attribute__((vector_size(64)));
  using Bits = unsigned long long __attribute__((vector_size(64)));
  static constexpr int kLanes = 8;
  static V Load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(double* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
  static Bits ToBits(V v) { return reinterpret_cast<Bits>(v); }
  static V FromBits(Bits b) { return reinterpret_cast<V>(b); }

  // Columns of 4: rows 0, 1, 2 and a spare lane.
  using Q = double __attribute__((vector_size(32)));
  using QBits = unsigned long long __attribute__((vector_size(32)));
  static Q Broadcast(double d) { return Q{} + d; }
  static Q Unit(int c) { return Q{c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0, 0}; }
  static void StoreFlipped(Q q, Vec3& to) {
    const QBits sign = {1ull << 63, 1ull << 63, 0, 0};
    const Q flipped = reinterpret_cast<Q>(reinterpret_cast<QBits>(q) ^ sign);
    __builtin_memcpy(static_cast<void*>(&to), &flipped, sizeof to);
  }
};

}  // namespace

const Kernel kAvx512Kernel = KernelOf<Avx512>();

}  // namespace pepchain::structure::builder_kernel
