#pragma once
#include <memory>

#include "Queue.h"

namespace QuonCore {

class IResetInterface {
 public:
  virtual ~IResetInterface() = default;
  // Returns the object to its freshly made state.
  virtual void Reset() = 0;
};

// Reuse pool of idle objects; never limits its size. Not thread-safe: one thread
// at a time.
template <typename T>
class ObjectPool {
 public:
  explicit ObjectPool(int32_t capacity) : queue(capacity) {}

  // The oldest idle object, or none when empty (the caller then makes one).
  std::shared_ptr<T> Get() {
    std::shared_ptr<T> t;
    queue.Dequeue(t);
    return t;
  }

  void Recycle(std::shared_ptr<T> t) {
    if (!t) return;
    t->Reset();
    queue.Enqueue(std::move(t));
  }

  int32_t Count() const { return queue.Count(); }

 private:
  Queue<std::shared_ptr<T>> queue;
};

}  // namespace QuonCore
