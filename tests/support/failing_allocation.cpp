// The test program's global operator new and delete (malloc and free
// underneath), with the failures of failing_allocation.hpp.
#include "support/failing_allocation.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace pepchain::testing {
namespace {

std::atomic<bool> armed{false};
std::atomic<long> counted{0};
long failFrom = 0;
bool failAllAfter = false;
thread_local int paused = 0;

bool ThisAllocationFails() {
  if (!armed.load(std::memory_order_relaxed) || paused > 0) return false;
  const long n = counted.fetch_add(1) + 1;
  return failFrom > 0 && (n == failFrom || (failAllAfter && n > failFrom));
}

}  // namespace

void FailAllocations(long failAt, bool andAllAfter) {
  failFrom = failAt;
  failAllAfter = andAllAfter;
  counted = 0;
  armed = true;
}

long StopFailingAllocations() {
  armed = false;
  return counted.load();
}

AllocationFailuresPaused::AllocationFailuresPaused() {
  ++paused;
}
AllocationFailuresPaused::~AllocationFailuresPaused() {
  --paused;
}

}  // namespace pepchain::testing

void* operator new(std::size_t size) {
  if (pepchain::testing::ThisAllocationFails()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
// The nothrow forms (std::stable_sort's buffer) take the same heap, so that
// their delete matches.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (pepchain::testing::ThisAllocationFails()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
