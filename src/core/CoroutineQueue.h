#pragma once
#include <cstdint>
#include <functional>

#include "Queue.h"
#include "engine/core/FrameTask.h"

namespace QuonCore {

// Limits how many frame tasks run at once (at most 5). Each routine runs inside a
// runner that counts it and, when it ends, starts the oldest waiting routine in the
// same step. Main thread only.
class CoroutineQueue {
 public:
  using Starter = std::function<Engine::Coroutine(Engine::FrameTask)>;

  CoroutineQueue(int32_t maxActive, Starter starter);
  ~CoroutineQueue();
  CoroutineQueue(const CoroutineQueue&) = delete;
  CoroutineQueue& operator=(const CoroutineQueue&) = delete;

  // Starts at once, whatever the limit; the routine counts as active while it runs.
  Engine::Coroutine Start(Engine::FrameTask routine);
  // Starts when a slot is free, else waits in FIFO order. Ignored after Release.
  void Run(Engine::FrameTask routine);
  // Drops the waiting routines and refuses later Run calls.
  void Release();

  int32_t numActive() const { return numActive_; }
  int32_t maxActive() const { return maxActive_; }
  int32_t waiting() const { return queue_.Count(); }

 private:
  static Engine::FrameTask Runner(CoroutineQueue* owner, Engine::FrameTask routine);
  void OnRunnerEnded();

  Starter coroutineStarter_;
  Queue<Engine::FrameTask> queue_;
  int32_t maxActive_;
  int32_t numActive_ = 0;
  bool isReleased_ = false;
};

}  // namespace QuonCore
