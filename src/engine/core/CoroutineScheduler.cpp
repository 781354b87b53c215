/*
 * Runs frame tasks as stacks of nested routines, one CoroutineState per started task. Advance
 * steps the innermost routine until it yields a real wait and records that wait in the state; the
 * frame phases later test it with Ready and call Advance again. Stopping or failing goes through
 * Finish, which only marks a state, and Compact removes the marked ones from the shared list. The
 * frame number and times of the latest RunFramePhase are the base for new waits.
 */
#include "CoroutineScheduler.h"

#include <algorithm>
#include <exception>

#include "Log.h"

namespace Engine {

Coroutine CoroutineScheduler::Start(Component* owner, FrameTask task) {
  if (!task.IsValid()) return {};
  auto state = std::make_shared<CoroutineState>();
  state->root = task;
  state->stack.push_back(std::move(task));
  state->owner = owner;
  // Listed before the first step, so that a routine which stops itself or its owner's tasks during
  // that step is found.
  states_.push_back(state);
  // Uses the frame of the latest RunFramePhase. A task started by a hook after phase 7 and before
  // phase 8 records frame 7, so its NextFrame wait ends in phase 8.
  Advance(state, currentFrame_);
  return Coroutine(state);
}

// Marks the state as ended and may be called twice for one task: first while the routine is
// running, then from Advance to release its frames.
void CoroutineScheduler::Finish(CoroutineState& state) {
  state.finished = true;
  state.owner = nullptr;
  // Dropping the wait objects here frees what they captured even while a Coroutine handle still
  // keeps the state alive.
  state.condition = nullptr;
  state.custom.reset();
  state.other.reset();
  // A running routine cannot be destroyed from inside itself; Advance clears it after it yields.
  if (!state.running) {
    state.stack.clear();
    state.root = FrameTask();
  }
}

void CoroutineScheduler::Stop(const Coroutine& handle) {
  auto& state = handle.state();
  if (!state || state->finished) return;
  state->stopRequested = true;
  Finish(*state);
}

void CoroutineScheduler::Stop(Component* owner, const FrameTask& routine) {
  if (!routine.IsValid()) return;
  // Goes by index and holds its own pointer, because releasing a routine can run destructors of
  // its locals, and those may start tasks and grow the list.
  for (size_t i = 0; i < states_.size(); ++i) {
    auto state = states_[i];
    if (!state->finished && state->owner == owner && state->root == routine) {
      state->stopRequested = true;
      Finish(*state);
    }
  }
}

void CoroutineScheduler::StopAll(Component* owner) {
  for (size_t i = 0; i < states_.size(); ++i) {
    auto state = states_[i];
    if (!state->finished && state->owner == owner) {
      state->stopRequested = true;
      Finish(*state);
    }
  }
}

void CoroutineScheduler::StopEverything() {
  for (size_t i = 0; i < states_.size(); ++i) {
    auto state = states_[i];
    if (!state->finished) {
      state->stopRequested = true;
      Finish(*state);
    }
  }
  Compact();
}

// Steps a task until it waits or ends. Nested routines are entered and left within the same call:
// if the root yields a task that yields NextFrame in frame 7, both run now and the pair waits with
// waitFrame 7.
void CoroutineScheduler::Advance(const std::shared_ptr<CoroutineState>& state, int64_t frame) {
  ++depth_;
  // With no wait recorded, Ready answers false, so a task in the middle of its step is not resumed
  // a second time.
  state->wait = CoroutineState::Wait::None;
  while (!state->finished && !state->stack.empty()) {
    // The copy shares ownership of the routine's frame, which therefore survives the stack being
    // cleared or growing during this pass.
    FrameTask top = state->stack.back();
    bool more = false;
    state->running = true;
    try {
      more = top.MoveNext();
    } catch (const std::exception& e) {
      Log::Write(LogType::Exception, std::string("Frame task failed: ") + e.what());
      state->running = false;
      Finish(*state);
      break;
    } catch (...) {
      Log::Write(LogType::Exception, "Frame task failed: unknown exception");
      state->running = false;
      Finish(*state);
      break;
    }
    state->running = false;
    // The routine was stopped during its own step. It is suspended now, so this second Finish can
    // release its frames.
    if (state->stopRequested || state->finished) {
      Finish(*state);
      break;
    }
    if (!more) {
      state->stack.pop_back();
      if (state->stack.empty()) Finish(*state);
      continue;  // the parent goes on in the same step
    }
    WaitValue value = top.TakeCurrent();
    state->waitFrame = frame;
    if (auto* nested = std::get_if<FrameTask>(&value)) {
      // An empty nested task is skipped and the yielding routine goes on at once.
      if (nested->IsValid()) state->stack.push_back(std::move(*nested));
      continue;
    }
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, NextFrame>) {
            state->wait = CoroutineState::Wait::NextFrame;
          } else if constexpr (std::is_same_v<T, WaitForSeconds>) {
            state->wait = CoroutineState::Wait::Seconds;
            // Counted from the time of the latest frame phase: at game time 10.0 a wait of 0.5
            // ends in the first phase at 10.5 or later.
            state->resumeAt = gameTime_ + v.seconds;
          } else if constexpr (std::is_same_v<T, WaitForSecondsRealtime>) {
            state->wait = CoroutineState::Wait::Realtime;
            state->resumeAt = realTime_ + v.seconds;
          } else if constexpr (std::is_same_v<T, WaitForEndOfFrame>) {
            state->wait = CoroutineState::Wait::EndOfFrame;
          } else if constexpr (std::is_same_v<T, WaitUntil>) {
            state->wait = CoroutineState::Wait::Until;
            state->condition = std::move(v.condition);
          } else if constexpr (std::is_same_v<T, WaitWhile>) {
            state->wait = CoroutineState::Wait::While;
            state->condition = std::move(v.condition);
          } else if constexpr (std::is_same_v<T, std::shared_ptr<CustomYieldInstruction>>) {
            state->wait = CoroutineState::Wait::Custom;
            state->custom = std::move(v);
          } else if constexpr (std::is_same_v<T, Coroutine>) {
            state->wait = CoroutineState::Wait::Other;
            state->other = v.state();
          }
        },
        value);
    // One recorded wait ends the step; the rest is up to the frame phases.
    break;
  }
  --depth_;
}

bool CoroutineScheduler::Ready(CoroutineState& s, int64_t frame, double gameTime, double realTime) {
  using W = CoroutineState::Wait;
  switch (s.wait) {
    case W::None: return false;
    // Strictly later, so a task resumed in frame 7 that yields NextFrame again is not due before
    // frame 8.
    case W::NextFrame: return frame > s.waitFrame;
    case W::Seconds: return gameTime >= s.resumeAt;
    case W::Realtime: return realTime >= s.resumeAt;
    // These waits are resumed by RunEndOfFramePhase alone.
    case W::EndOfFrame: return false;
    // A missing condition counts as met, here and in the cases below, so that an empty wait cannot
    // hold its task forever.
    case W::Until: return !s.condition || s.condition();
    case W::While: return !s.condition || !s.condition();
    case W::Custom: return !s.custom || !s.custom->keepWaiting();
    // Stopping a task also sets finished, so a waiter goes on whether the other task ran to its
    // end or was stopped.
    case W::Other: return !s.other || s.other->finished;
  }
  return false;
}

void CoroutineScheduler::RunFramePhase(int64_t frame, double gameTime, double realTime) {
  // Set before any task is resumed, because Advance bases the new waits on these values.
  currentFrame_ = frame;
  gameTime_ = gameTime;
  realTime_ = realTime;
  // Tasks started during this phase ran their first step already; only the ones
  // present at the start are resumed.
  const size_t count = states_.size();
  for (size_t i = 0; i < count; ++i) {
    auto state = states_[i];
    if (state->finished) continue;
    bool ready = false;
    try {
      ready = Ready(*state, frame, gameTime, realTime);
    } catch (const std::exception& e) {
      Log::Write(LogType::Exception, std::string("Frame task wait failed: ") + e.what());
      // A condition that throws ends its task; otherwise it would be polled again in the next
      // frame.
      Finish(*state);
      continue;
    }
    if (ready) Advance(state, frame);
  }
  Compact();
}

void CoroutineScheduler::RunEndOfFramePhase() {
  const size_t count = states_.size();
  // Each task is visited once, so one that yields WaitForEndOfFrame again here waits for the next
  // call.
  for (size_t i = 0; i < count; ++i) {
    auto state = states_[i];
    if (!state->finished && state->wait == CoroutineState::Wait::EndOfFrame) Advance(state, currentFrame_);
  }
  Compact();
}

void CoroutineScheduler::Compact() {
  // While a step is in progress, a phase loop further up may be indexing the list, so removal is
  // left to a later call.
  if (depth_ > 0) return;
  states_.erase(std::remove_if(states_.begin(), states_.end(),
                               [](const std::shared_ptr<CoroutineState>& s) {
                                 if (s->finished && !s->running) {
                                   s->stack.clear();
                                   s->root = FrameTask();
                                 }
                                 return s->finished;
                               }),
                states_.end());
}

size_t CoroutineScheduler::ActiveCount() const {
  return static_cast<size_t>(std::count_if(states_.begin(), states_.end(),
                                           [](const std::shared_ptr<CoroutineState>& s) { return !s->finished; }));
}

}  // namespace Engine
