#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "BlockQueue.h"

namespace QuonCore {

// One thread's idle items in front of a shared pool queue. A thread that takes and
// gives back items touches no shared lock; one that only takes (or only gives back)
// moves half a cache at a time to or from the shared queue, under one lock. Meant as a
// thread_local; its items go back to the shared queue when the thread ends, so the
// queue must outlive every thread (a pool that is never destroyed). `limit` (2 to N) is how many
// items it keeps.
template <typename T, int32_t N>
class ThreadCache {
  static_assert(N >= 2);

 public:
  ThreadCache(BlockQueue<T>& shared, int32_t limit) : shared_(shared), limit_(std::clamp<int32_t>(limit, 2, N)) {}
  ~ThreadCache() { shared_.EnqueueMany(items_.data(), count_); }
  ThreadCache(const ThreadCache&) = delete;
  ThreadCache& operator=(const ThreadCache&) = delete;

  // False, leaving `value` as it is, when neither this cache nor the shared queue has one.
  bool Take(T& value) {
    if (count_ == 0) count_ = shared_.DequeueMany(items_.data(), limit_ / 2);
    if (count_ == 0) return false;
    value = std::move(items_[static_cast<size_t>(--count_)]);
    return true;
  }

  // Keeps `value`; when full, the oldest half goes to the shared queue first, and what
  // does not fit there is dropped.
  void Give(T&& value) {
    if (count_ == limit_) {
      const int32_t half = limit_ / 2;
      shared_.EnqueueMany(items_.data(), half);
      for (int32_t k = half; k < count_; ++k)
        items_[static_cast<size_t>(k - half)] = std::move(items_[static_cast<size_t>(k)]);
      for (int32_t k = count_ - half; k < count_; ++k) items_[static_cast<size_t>(k)] = T();
      count_ -= half;
    }
    items_[static_cast<size_t>(count_++)] = std::move(value);
  }

  int32_t count() const { return count_; }
  int32_t limit() const { return limit_; }

 private:
  BlockQueue<T>& shared_;
  const int32_t limit_;
  int32_t count_ = 0;
  std::array<T, N> items_{};
};

}  // namespace QuonCore
