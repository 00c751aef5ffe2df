// Which builder kernel runs: the best the processor has (AVX-512F, else
// AVX2, else SSE2), or the one a test or benchmark asks for.
#include "structure/builder_dispatch.hpp"

#include "structure/builder_kernel.hpp"

namespace pepchain::structure {
namespace {

bool ProcessorHas(BuilderKernel kernel) {
  // The processor's features, and that the operating system keeps the
  // registers (the compiler's check includes both).
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  switch (kernel) {
    case BuilderKernel::kAvx512:
      return avx512;
    case BuilderKernel::kAvx2:
      return avx2;
    case BuilderKernel::kAuto:
    case BuilderKernel::kScalar:
    case BuilderKernel::kSse2:
      break;
  }
  return true;
}

}  // namespace

bool BuilderKernelAvailable(BuilderKernel kernel) {
  return ProcessorHas(kernel);
}

BuilderKernel ChosenBuilderKernel(BuilderKernel requested) {
  static constexpr BuilderKernel kBestFirst[] = {BuilderKernel::kAvx512, BuilderKernel::kAvx2,
                                                 BuilderKernel::kSse2, BuilderKernel::kScalar};
  bool reached = requested == BuilderKernel::kAuto;
  for (const BuilderKernel kernel : kBestFirst) {
    reached = reached || kernel == requested;
    if (reached && ProcessorHas(kernel)) return kernel;
  }
  return BuilderKernel::kScalar;
}

const builder_kernel::Kernel& KernelCode(BuilderKernel requested) {
  switch (ChosenBuilderKernel(requested)) {
    case BuilderKernel::kAvx512:
      return builder_kernel::kAvx512Kernel;
    case BuilderKernel::kAvx2:
      return builder_kernel::kAvx2Kernel;
    case BuilderKernel::kSse2:
      return builder_kernel::kSse2Kernel;
    case BuilderKernel::kAuto:
    case BuilderKernel::kScalar:
      break;
  }
  return builder_kernel::kScalarKernel;
}

}  // namespace pepchain::structure
