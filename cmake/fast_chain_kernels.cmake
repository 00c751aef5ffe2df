# The fast chain builder's kernels: each file is compiled for its own
# instruction set (and runs only where the processor has it); nothing else is.
# No FMA: see src/backbone/fast_chain.cpp.
function(pepchain_kernel_flags root)
  set_source_files_properties(${root}/src/backbone/fast_chain_avx2.cpp
                              PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
  set_source_files_properties(${root}/src/backbone/fast_chain_avx512.cpp
                              PROPERTIES COMPILE_OPTIONS "-mavx512f")
endfunction()
