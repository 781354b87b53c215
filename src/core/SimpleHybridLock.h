#pragma once
#include <atomic>
#include <cstdint>
#include <semaphore>

namespace QuonCore {

// Two atomic operations when uncontended; blocks on a semaphore only when another
// thread holds it. Not re-entrant: a thread that enters twice waits for itself.
class SimpleHybridLock {
 public:
  void Enter() {
    if (waiters.fetch_add(1, std::memory_order_acq_rel) + 1 != 1) waiterLock.acquire();
  }
  void Leave() {
    if (waiters.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0) waiterLock.release();
  }

 private:
  std::atomic<int32_t> waiters{0};
  std::counting_semaphore<> waiterLock{0};
};

// Scoped Enter/Leave.
class HybridLockGuard {
 public:
  explicit HybridLockGuard(SimpleHybridLock& lock) : lock_(lock) { lock_.Enter(); }
  ~HybridLockGuard() { lock_.Leave(); }
  HybridLockGuard(const HybridLockGuard&) = delete;
  HybridLockGuard& operator=(const HybridLockGuard&) = delete;

 private:
  SimpleHybridLock& lock_;
};

}  // namespace QuonCore
