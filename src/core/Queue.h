#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace QuonCore {

// Unbounded FIFO ring of at least 8 slots, one always empty; doubles when full.
// Not thread-safe. Counters are kept modulo the capacity.
template <typename T>
class Queue {
 public:
  explicit Queue(int32_t requested = 8) : capacity_(std::max<int32_t>(requested, 8)), buffer_(capacity_) {}

  void Enqueue(T value) {
    int32_t next = Next(writeIndex_);
    if (next == readIndex_) {
      Grow();
      next = Next(writeIndex_);
    }
    buffer_[static_cast<size_t>(writeIndex_)] = std::move(value);
    writeIndex_ = next;
  }

  bool Dequeue(T& value) {
    if (readIndex_ == writeIndex_) return false;
    value = std::move(buffer_[static_cast<size_t>(readIndex_)]);
    buffer_[static_cast<size_t>(readIndex_)] = T();
    readIndex_ = Next(readIndex_);
    return true;
  }

  void Clear() {
    for (auto& slot : buffer_) slot = T();
    readIndex_ = writeIndex_ = 0;
  }

  int32_t Count() const { return writeIndex_ >= readIndex_ ? writeIndex_ - readIndex_ : writeIndex_ - readIndex_ + capacity_; }
  int32_t CountToIndex(int32_t count) const {
    int32_t m = count % capacity_;
    return m < 0 ? m + capacity_ : m;
  }
  int32_t capacity() const { return capacity_; }

 private:
  int32_t Next(int32_t i) const { return i + 1 == capacity_ ? 0 : i + 1; }

  // Copies the capacity - 1 queued items, oldest first, to the start of a buffer of
  // twice the size.
  void Grow() {
    std::vector<T> bigger(static_cast<size_t>(capacity_) * 2);
    int32_t n = 0;
    for (int32_t i = readIndex_; i != writeIndex_; i = Next(i)) bigger[static_cast<size_t>(n++)] = std::move(buffer_[static_cast<size_t>(i)]);
    buffer_ = std::move(bigger);
    readIndex_ = 0;
    writeIndex_ = n;
    capacity_ *= 2;
  }

  int32_t capacity_;
  std::vector<T> buffer_;
  int32_t writeIndex_ = 0;
  int32_t readIndex_ = 0;
};

}  // namespace QuonCore
