/*
 * Steps a coroutine by hand and passes its yielded values and failures to the caller.
 */
#include "FrameTask.h"

#include <stdexcept>

#include "CoroutineScheduler.h"

namespace Engine {

bool FrameTask::MoveNext() {
  // Resuming a finished coroutine is undefined behaviour, so this check must come first.
  if (!frame_ || !frame_->handle || frame_->handle.done()) return false;
  auto& promise = frame_->handle.promise();
  promise.current.reset();
  frame_->handle.resume();
  if (promise.error) {
    // Moved out of the promise first, so the same failure is not thrown twice.
    auto error = promise.error;
    promise.error = nullptr;
    std::rethrow_exception(error);
  }
  return !frame_->handle.done();
}

WaitValue& FrameTask::Current() {
  auto& promise = frame_->handle.promise();
  if (!promise.current) throw std::logic_error("FrameTask::Current: no value yielded");
  return *promise.current;
}

// Empties the slot; a second take without a MoveNext throws.
WaitValue FrameTask::TakeCurrent() {
  WaitValue value = std::move(Current());
  frame_->handle.promise().current.reset();
  return value;
}

bool FrameTask::IsDone() const { return !frame_ || !frame_->handle || frame_->handle.done(); }

bool Coroutine::IsRunning() const { return state_ && !state_->finished; }

}  // namespace Engine
