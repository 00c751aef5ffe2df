// The builder's kernel selection (builder.hpp's BuilderKernel): the code of
// the kernel a request runs on this processor.
#pragma once

#include "structure/builder.hpp"

namespace pepchain::structure {

namespace builder_kernel {
struct Kernel;
}

// The kernel ChosenBuilderKernel(requested) names.
const builder_kernel::Kernel& KernelCode(BuilderKernel requested);

}  // namespace pepchain::structure
