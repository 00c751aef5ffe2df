// Choosing the kernel: the one asked for where the processor has it, else the
// best it has below that. Baseline code: it runs before any kernel's
// instructions may.
#include "backbone/fast_chain_selection.hpp"

namespace pepchain {
namespace {

bool ProcessorHas(FastKernel kernel) {
  // The processor's features, and that the operating system keeps the
  // registers (the compiler's check includes both). The AVX2 kernel also
  // fuses multiplies and adds (fast_chain.cpp, 6).
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  switch (kernel) {
    case FastKernel::kAvx512:
      return avx512;
    case FastKernel::kAvx2:
      return avx2;
    case FastKernel::kPortable:
    case FastKernel::kAuto:
      break;
  }
  return true;
}

}  // namespace

bool KernelAvailable(FastKernel kernel) {
  return ProcessorHas(kernel);
}

FastKernel ChosenKernel(FastKernel requested) {
  static constexpr FastKernel kBestFirst[] = {FastKernel::kAvx512, FastKernel::kAvx2,
                                              FastKernel::kPortable};
  bool reached = requested == FastKernel::kAuto;
  for (const FastKernel kernel : kBestFirst) {
    reached = reached || kernel == requested;
    if (reached && ProcessorHas(kernel)) return kernel;
  }
  return FastKernel::kPortable;
}

namespace fast_chain {

const Kernel& KernelCode(FastKernel requested) {
  switch (ChosenKernel(requested)) {
    case FastKernel::kAvx512:
      return kAvx512Kernel;
    case FastKernel::kAvx2:
      return kAvx2Kernel;
    case FastKernel::kPortable:
    case FastKernel::kAuto:
      break;
  }
  return kSse2Kernel;
}

// Starting and joining a worker thread costs some 20 microseconds here (a
// thread is started by the caller, one after the other): about as many atom
// steps as a kernel does in that time, C. With W atom steps of work, T
// threads take about W / T + C * T, least at T = sqrt(W / C): so no thread is
// started below 4 C atom steps (some 100 to 150 residues).
std::uint64_t ThreadCostInSteps(const Kernel& kernel) {
  if (&kernel == &kAvx512Kernel) return 55'000;  // 0.36 ns an atom step
  if (&kernel == &kAvx2Kernel) return 28'000;    // 0.7 ns
  return 11'000;                                 // 1.85 ns
}

}  // namespace fast_chain
}  // namespace pepchain
