#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace QuonCore {

// A wake-up for one sleeping loop: Wait sleeps until Signal or the time-out, whichever
// comes first; a Signal given while nobody waits makes the next Wait return at once.
// Signal costs one atomic exchange, plus a futex wake only when the loop sleeps, and it
// takes no lock, so it may be called with other locks held.
class WakeEvent {
 public:
  void Signal() {
    if (state_.exchange(kSignaled, std::memory_order_release) == kSleeping) Wake();
  }

  void Wait(std::chrono::microseconds timeout) {
    if (state_.exchange(kIdle, std::memory_order_acquire) == kSignaled) return;
    int32_t expected = kIdle;
    if (state_.compare_exchange_strong(expected, kSleeping, std::memory_order_acquire)) Sleep(timeout);
    state_.exchange(kIdle, std::memory_order_acquire);
  }

 private:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kSignaled = 1;
  static constexpr int32_t kSleeping = 2;

#if defined(__linux__)
  // Sleeps while the word still reads kSleeping; a Signal in between changes it first.
  void Sleep(std::chrono::microseconds timeout) {
    const timespec ts{static_cast<time_t>(timeout.count() / 1000000),
                      static_cast<long>(timeout.count() % 1000000) * 1000};
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&state_), FUTEX_WAIT_PRIVATE, kSleeping, &ts, nullptr, 0);
  }
  void Wake() { syscall(SYS_futex, reinterpret_cast<int32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }
#else
  void Sleep(std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return state_.load() != kSleeping; });
  }
  void Wake() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    cv_.notify_one();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
#endif

  static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
  std::atomic<int32_t> state_{kIdle};
};

}  // namespace QuonCore
