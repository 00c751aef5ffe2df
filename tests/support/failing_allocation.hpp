// Failed allocations on demand, for the out-of-memory tests. The test program
// has its own global operator new: it counts the allocations made while it is
// armed and makes the Nth of them fail (std::bad_alloc), and with
// `andAllAfter` every one after it too, as when the memory is used up.
// Allocations inside an AllocationFailuresPaused scope (a fake terminal's
// record of its bytes) are neither counted nor failed.
#pragma once

namespace pepchain::testing {

// Counts from now on; the allocation numbered `failAt` (from 1) fails, and
// with andAllAfter every later one. failAt 0: only counts.
void FailAllocations(long failAt, bool andAllAfter);
// Disarms; returns how many allocations were counted since FailAllocations.
long StopFailingAllocations();

class AllocationFailuresPaused {
 public:
  AllocationFailuresPaused();
  ~AllocationFailuresPaused();
  AllocationFailuresPaused(const AllocationFailuresPaused&) = delete;
  AllocationFailuresPaused& operator=(const AllocationFailuresPaused&) = delete;
};

}  // namespace pepchain::testing
