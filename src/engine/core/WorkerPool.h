#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

// Pool of up to a fixed number of worker threads running queued work items in arrival
// order. A thread starts only when an item finds no idle one, so a process that posts
// little starts few. Post is thread-safe. The destructor runs what is queued, then
// joins. Items posted with Post count as local work (LocalWork) until they have run;
// PostExternal is for items that wait on another party, which a fixed-step frame must
// not wait for.
class WorkerPool {
 public:
  // `threads`: the most threads the pool runs (at least 1).
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process-wide pool: up to one thread per hardware thread, at least 2.
  static WorkerPool& Shared();

  void Post(std::function<void()> work);
  void PostExternal(std::function<void()> work);
  // The most threads the pool runs.
  unsigned threadCount() const { return maxThreads_; }
  // The threads started so far.
  unsigned startedThreads();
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
  const unsigned maxThreads_;
  unsigned waiting_ = 0;  // threads blocked for an item
  unsigned busy_ = 0;
  bool stopping_ = false;
};

}  // namespace Engine
