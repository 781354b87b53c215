#include "WorkerPool.h"

#include <algorithm>
#include <exception>

#include "LocalWork.h"
#include "Log.h"

namespace Engine {

WorkerPool::WorkerPool(unsigned threads) : maxThreads_(std::max(1u, threads)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // No thread starts once stopping_ is set, so the list no longer changes.
  for (auto& t : threads_) t.join();
}

unsigned WorkerPool::startedThreads() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<unsigned>(threads_.size());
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
    // Waiting threads already woken still count as waiting until they take an item, so
    // more queued items than waiting threads means one finds none free.
    if (queue_.size() > waiting_ && threads_.size() < maxThreads_ && !stopping_)
      threads_.emplace_back([this] { Loop(); });
  }
  wake_.notify_one();
}

void WorkerPool::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void WorkerPool::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A thread counts as waiting from the moment its item is done, under the same lock,
    // so whoever sees the pool idle also sees its threads free for the next item.
    ++waiting_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --waiting_;
    if (queue_.empty()) return;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    try {
      item.work();
    } catch (const std::exception& e) {
      Log::Write(LogType::Exception, std::string("Worker task failed: ") + e.what());
    } catch (...) {
      Log::Write(LogType::Exception, "Worker task failed: unknown exception");
    }
    item.work = nullptr;  // what it captured goes before the frame that waits for it resumes
    if (item.local) LocalWork::End();
    lock.lock();
    --busy_;
    if (queue_.empty() && busy_ == 0) idle_.notify_all();
  }
}

}  // namespace Engine
