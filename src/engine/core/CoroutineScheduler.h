#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "FrameTask.h"

namespace Engine {

class Component;

struct CoroutineState {
  enum class Wait { None, NextFrame, Seconds, Realtime, EndOfFrame, Until, While, Custom, Other };

  FrameTask root;                // the routine it was started with (identity for Stop(routine))
  std::vector<FrameTask> stack;  // root first, nested routines after it
  Component* owner = nullptr;    // cleared when the owner goes away
  bool finished = false;
  bool stopRequested = false;
  bool running = false;

  Wait wait = Wait::None;
  int64_t waitFrame = 0;      // frame in which the wait began
  double resumeAt = 0;        // Seconds: game time; Realtime: real time
  std::function<bool()> condition;
  std::shared_ptr<CustomYieldInstruction> custom;
  std::shared_ptr<CoroutineState> other;
};

// Steps frame tasks. Driven by the Player: Start runs a task to its first yield at
// once; RunFramePhase resumes waits after the per-frame hooks; RunEndOfFramePhase
// after the after-frame hooks. Main thread only.
class CoroutineScheduler {
 public:
  Coroutine Start(Component* owner, FrameTask task);
  void Stop(const Coroutine& handle);
  // Stops the tasks of `owner` that were started with this very routine.
  void Stop(Component* owner, const FrameTask& routine);
  void StopAll(Component* owner);
  void StopEverything();

  void RunFramePhase(int64_t frame, double gameTime, double realTime);
  void RunEndOfFramePhase();

  size_t ActiveCount() const;

 private:
  void Advance(const std::shared_ptr<CoroutineState>& state, int64_t frame);
  void Finish(CoroutineState& state);
  bool Ready(CoroutineState& state, int64_t frame, double gameTime, double realTime);
  void Compact();

  std::vector<std::shared_ptr<CoroutineState>> states_;
  int64_t currentFrame_ = 0;
  double gameTime_ = 0;
  double realTime_ = 0;
  int depth_ = 0;
};

}  // namespace Engine
