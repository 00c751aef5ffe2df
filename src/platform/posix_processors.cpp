// The processors this process may run on, from its CPU affinity.
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/processors.hpp"

namespace pepchain::platform {

int UsableProcessors() {
  // A set as large as the kernel's, grown until it fits.
  for (int size = 1024; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const int got = sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (got == 0) return count > 0 ? count : 1;
    if (errno != EINVAL) break;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace pepchain::platform
