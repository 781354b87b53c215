#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "SimpleHybridLock.h"

namespace QuonCore {

// Bounded ring of `capacity` slots (at least 8) that holds at most capacity - 1
// items. Every change takes `syncLock`, so any number of producers and consumers may
// use it. Allocates nothing after construction. Counters are kept modulo the
// capacity, so they never overflow.
template <typename T>
class BlockQueue {
 public:
  explicit BlockQueue(int32_t requested) : capacity_(std::max<int32_t>(requested, 8)), buffer_(capacity_) {}

  // False, without storing (and without moving from `value`), when full.
  bool Enqueue(T&& value) {
    HybridLockGuard guard(syncLock_);
    int32_t w = writeIndex_.load(std::memory_order_relaxed);
    int32_t next = w + 1 == capacity_ ? 0 : w + 1;
    if (next == readIndex_.load(std::memory_order_relaxed)) return false;
    buffer_[static_cast<size_t>(w)] = std::move(value);
    writeIndex_.store(next, std::memory_order_relaxed);
    return true;
  }
  bool Enqueue(const T& value) {
    T copy(value);
    return Enqueue(std::move(copy));
  }

  // False, leaving `value` untouched, when empty; else takes the oldest item and
  // clears its slot.
  bool Dequeue(T& value) {
    HybridLockGuard guard(syncLock_);
    int32_t r = readIndex_.load(std::memory_order_relaxed);
    if (r == writeIndex_.load(std::memory_order_relaxed)) return false;
    value = std::move(buffer_[static_cast<size_t>(r)]);
    buffer_[static_cast<size_t>(r)] = T();
    readIndex_.store(r + 1 == capacity_ ? 0 : r + 1, std::memory_order_relaxed);
    return true;
  }

  // Up to `count` items from `items` under one lock; how many were stored (the
  // rest are left as they were). For callers that move items in batches.
  int32_t EnqueueMany(T* items, int32_t count) {
    HybridLockGuard guard(syncLock_);
    int32_t w = writeIndex_.load(std::memory_order_relaxed);
    const int32_t r = readIndex_.load(std::memory_order_relaxed);
    int32_t stored = 0;
    for (; stored < count; ++stored) {
      const int32_t next = w + 1 == capacity_ ? 0 : w + 1;
      if (next == r) break;
      buffer_[static_cast<size_t>(w)] = std::move(items[stored]);
      w = next;
    }
    writeIndex_.store(w, std::memory_order_relaxed);
    return stored;
  }

  // Up to `count` of the oldest items into `items` under one lock; how many.
  int32_t DequeueMany(T* items, int32_t count) {
    HybridLockGuard guard(syncLock_);
    int32_t r = readIndex_.load(std::memory_order_relaxed);
    const int32_t w = writeIndex_.load(std::memory_order_relaxed);
    int32_t taken = 0;
    for (; taken < count && r != w; ++taken) {
      items[taken] = std::move(buffer_[static_cast<size_t>(r)]);
      buffer_[static_cast<size_t>(r)] = T();
      r = r + 1 == capacity_ ? 0 : r + 1;
    }
    readIndex_.store(r, std::memory_order_relaxed);
    return taken;
  }

  void Clear() {
    HybridLockGuard guard(syncLock_);
    for (auto& slot : buffer_) slot = T();
    writeIndex_.store(0, std::memory_order_relaxed);
    readIndex_.store(0, std::memory_order_relaxed);
  }

  // Unlocked snapshot.
  int32_t Count() const {
    int32_t w = writeIndex_.load(std::memory_order_relaxed);
    int32_t r = readIndex_.load(std::memory_order_relaxed);
    return w >= r ? w - r : w - r + capacity_;
  }

  int32_t CountToIndex(int32_t count) const {
    int32_t m = count % capacity_;
    return m < 0 ? m + capacity_ : m;
  }

  int32_t capacity() const { return capacity_; }

 private:
  const int32_t capacity_;
  std::vector<T> buffer_;
  std::atomic<int32_t> writeIndex_{0};
  std::atomic<int32_t> readIndex_{0};
  SimpleHybridLock syncLock_;
};

}  // namespace QuonCore
