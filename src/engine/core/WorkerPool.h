#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

// Fixed pool of worker threads running queued work items in arrival order.
// Post is thread-safe. The destructor runs what is queued, then joins. Items posted
// with Post count as local work (LocalWork) until they have run; PostExternal is for
// items that wait on another party, which a fixed-step frame must not wait for.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process-wide pool: hardware threads, at least 2.
  static WorkerPool& Shared();

  void Post(std::function<void()> work);
  void PostExternal(std::function<void()> work);
  unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }
  // Blocks until nothing is queued or running. For tests and shutdown.
  void WaitIdle();

 private:
  struct Item {
    std::function<void()> work;
    bool local = true;
  };
  void Enqueue(Item item);
  void Loop();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Item> queue_;
  std::vector<std::thread> threads_;
  unsigned busy_ = 0;
  bool stopping_ = false;
};

}  // namespace Engine
