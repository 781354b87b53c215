#pragma once
#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace QuonCore {

// Mutual exclusion that costs one atomic operation to enter and one to leave when
// uncontended and sleeps on the lock word (a futex on Linux) only when another thread
// holds it. A thread that finds the lock free takes it even when others sleep, so a
// busy lock does not hand over through a context switch on every Leave. Not
// re-entrant: a thread that enters twice waits for itself.
class SimpleHybridLock {
 public:
  void Enter() {
    int32_t expected = kFree;
    if (state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire)) return;
    // Mark that someone sleeps, so Leave knows to wake a waiter.
    int32_t previous = state_.exchange(kContended, std::memory_order_acquire);
    while (previous != kFree) {
      Sleep();
      previous = state_.exchange(kContended, std::memory_order_acquire);
    }
  }

  void Leave() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) WakeOne();
  }

 private:
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kLocked = 1;
  static constexpr int32_t kContended = 2;
  // Sleeps while the lock word still reads kContended.
  void Sleep() {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&state_), FUTEX_WAIT_PRIVATE, kContended, nullptr, nullptr, 0);
#else
    state_.wait(kContended, std::memory_order_relaxed);
#endif
  }
  void WakeOne() {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
    state_.notify_one();
#endif
  }

  static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
  std::atomic<int32_t> state_{kFree};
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
