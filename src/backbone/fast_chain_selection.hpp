// Choosing the fast placement's kernel at run time: the one place that knows
// which instruction sets the kernels need and what each costs to start on a
// thread (fast_chain_selection.cpp). The kernels themselves are
// fast_chain_sse2.cpp, fast_chain_avx2.cpp and fast_chain_avx512.cpp.
#pragma once

#include <cstdint>

#include "backbone/fast_chain.hpp"
#include "backbone/fast_chain_kernel.hpp"

namespace pepchain::fast_chain {

// The code of the kernel that a request runs (ChosenKernel's):
// kAuto -> kAvx512Kernel on a processor with AVX-512F.
const Kernel& KernelCode(FastKernel requested);

// What starting and joining one worker thread costs, in atom steps of
// `kernel`: no thread is started for work it would not pay for.
std::uint64_t ThreadCostInSteps(const Kernel& kernel);

}  // namespace pepchain::fast_chain
