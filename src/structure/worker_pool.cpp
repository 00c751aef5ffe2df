// The builder's worker threads (worker_pool.hpp).
//
// One pool per process, made on first use and never destroyed: its threads
// wait on a condition variable between jobs and end with the process. A
// child made by fork has none of its parent's threads, so the child forgets
// the pool (pthread_atfork) and makes its own on first use.
#include "structure/worker_pool.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace pepchain::structure {
namespace {

class WorkerPool {
 public:
  // Runs job on the caller and up to `helpers` workers; false (nothing run)
  // when another caller holds the pool.
  bool TryRun(int helpers, const std::function<void()>& job) {
    std::unique_lock<std::mutex> running(runMutex_, std::try_to_lock);
    if (!running.owns_lock()) return false;
    GrowTo(helpers);
    int joined;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      joined = std::min<int>(helpers, static_cast<int>(threads_.size()));
      job_ = &job;
      wanted_ = joined;
      remaining_ = joined;
      ++generation_;
    }
    wake_.notify_all();
    job();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return remaining_ == 0; });
    job_ = nullptr;
    return true;
  }

 private:
  void GrowTo(int helpers) {
    while (static_cast<int>(threads_.size()) < helpers) {
      const int index = static_cast<int>(threads_.size());
      try {
        threads_.emplace_back([this, index] { Work(index); });
      } catch (const std::system_error&) {
        return;  // fewer helpers
      }
    }
  }

  void Work(int index) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (index >= wanted_) continue;
      const std::function<void()>* job = job_;
      lock.unlock();
      (*job)();
      lock.lock();
      if (--remaining_ == 0) done_.notify_one();
    }
  }

  std::mutex runMutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;  // only the running caller grows it
  std::uint64_t generation_ = 0;
  const std::function<void()>* job_ = nullptr;
  int wanted_ = 0;
  int remaining_ = 0;
};

std::mutex poolMutex;
WorkerPool* pool = nullptr;

void ForgetPoolInChild() {
  // The parent's workers do not exist here; their pool (and whatever state
  // its locks were in) is left behind.
  new (&poolMutex) std::mutex;
  pool = nullptr;
}

WorkerPool& Pool() {
  std::lock_guard<std::mutex> lock(poolMutex);
  if (pool == nullptr) {
    static const bool registered = pthread_atfork(nullptr, nullptr, ForgetPoolInChild) == 0;
    (void)registered;
    pool = new WorkerPool;
  }
  return *pool;
}

}  // namespace

void RunOnWorkers(int helpers, const std::function<void()>& job) {
  if (helpers <= 0) {
    job();
    return;
  }
  if (Pool().TryRun(helpers, job)) return;
  // Another build holds the pool: threads of this build's own.
  std::vector<std::thread> threads;
  try {
    for (int t = 0; t < helpers; ++t) threads.emplace_back(job);
  } catch (const std::system_error&) {
    // Fewer threads: those started and the calling thread share the work.
  }
  job();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace pepchain::structure
