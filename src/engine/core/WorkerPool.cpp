#include "WorkerPool.h"

#include <algorithm>
#include <exception>

#include "LocalWork.h"
#include "Log.h"

namespace Engine {

WorkerPool::WorkerPool(unsigned threads) {
  threads = std::max(1u, threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool(std::max(2u, std::thread::hardware_concurrency()));
  return pool;
}

void WorkerPool::Post(std::function<void()> work) {
  if (!work) return;
  LocalWork::Begin();
  Enqueue({std::move(work), true});
}

void WorkerPool::PostExternal(std::function<void()> work) {
  if (work) Enqueue({std::move(work), false});
}

void WorkerPool::Enqueue(Item item) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(item));
  }
  wake_.notify_one();
}

void WorkerPool::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void WorkerPool::Loop() {
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    try {
      item.work();
    } catch (const std::exception& e) {
      Log::Write(LogType::Exception, std::string("Worker task failed: ") + e.what());
    } catch (...) {
      Log::Write(LogType::Exception, "Worker task failed: unknown exception");
    }
    item.work = nullptr;  // what it captured goes before the frame that waits for it resumes
    if (item.local) LocalWork::End();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
      if (queue_.empty() && busy_ == 0) idle_.notify_all();
    }
  }
}

}  // namespace Engine
