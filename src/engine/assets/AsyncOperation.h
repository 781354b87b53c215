#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/FrameTask.h"

namespace Engine {

class Object;

// An asynchronous engine operation a frame task can yield: it resumes the task once
// isDone. Work done on worker threads is taken over on the main thread when the
// operation is polled (isDone, progress, keepWaiting), never inside the call that
// made it and, under a player, never before the next frame. Main thread only.
class AsyncOperation : public CustomYieldInstruction {
 public:
  AsyncOperation();
  bool keepWaiting() override { return !isDone(); }
  bool isDone();
  // 0 to 1; 1 once done.
  float progress();
  // Runs `fn` once when the operation is found done (at once if it already is).
  void OnCompleted(std::function<void(AsyncOperation&)> fn);

 protected:
  // True when finished; called on the main thread until it says so.
  virtual bool Poll() = 0;
  virtual float PendingProgress() const { return 0; }
  // True once a frame has begun since the operation was made (always without a player).
  bool LaterFrame() const;

 private:
  bool done_ = false;
  bool polling_ = false;
  int64_t frame_;
  std::function<void(AsyncOperation&)> completed_;
};

// The load of one asset; asset() is the object, or none when nothing could be loaded.
class AssetLoadRequest : public AsyncOperation {
 public:
  using Ready = std::function<bool()>;
  using Finish = std::function<std::shared_ptr<Object>()>;
  // `finish` runs on the main thread once `ready` (none: at once) is true.
  AssetLoadRequest(Ready ready, Finish finish) : ready_(std::move(ready)), finish_(std::move(finish)) {}
  // None until done.
  std::shared_ptr<Object> asset() {
    isDone();
    return asset_;
  }

 protected:
  bool Poll() override;

 private:
  Ready ready_;
  Finish finish_;
  std::shared_ptr<Object> asset_;
};

// An operation that finishes at its first poll in a later frame.
class FrameDelayOperation : public AsyncOperation {
 protected:
  bool Poll() override { return LaterFrame(); }
};

}  // namespace Engine
