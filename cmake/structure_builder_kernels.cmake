# The standard builder's kernels: each file is compiled for its own
# instruction set (and runs only where the processor has it); nothing else is.
# No FMA: see src/structure/builder_kernel.hpp.
function(pepchain_builder_kernel_flags root)
  set_source_files_properties(${root}/src/structure/builder_avx2.cpp
                              PROPERTIES COMPILE_OPTIONS "-mavx2")
  set_source_files_properties(${root}/src/structure/builder_avx512.cpp
                              PROPERTIES COMPILE_OPTIONS "-mavx512f")
endfunction()
