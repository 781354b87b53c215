/*
 * Drives operations by polling: isDone calls Poll until it reports true, latches that result and
 * runs the completion callback once, and progress goes through isDone too.
 */
#include "AsyncOperation.h"

#include "engine/core/PlayerContext.h"
#include "engine/core/Time.h"

namespace Engine {

AsyncOperation::AsyncOperation() : frame_(PlayerContext::Current() ? Time::frameCount() : 0) {}

bool AsyncOperation::LaterFrame() const { return !PlayerContext::Current() || Time::frameCount() > frame_; }

bool AsyncOperation::isDone() {
  // A completion callback that polls again sees the operation done, not a second finish.
  if (done_ || polling_) return done_;
  polling_ = true;
  const bool finished = Poll();
  polling_ = false;
  if (finished) {
    done_ = true;
    if (completed_) {
      auto fn = std::move(completed_);
      completed_ = nullptr;
      fn(*this);
    }
  }
  return done_;
}

float AsyncOperation::progress() { return isDone() ? 1.0f : PendingProgress(); }

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return;
  if (done_) {
    fn(*this);
    return;
  }
  // Only one callback is held, so a second call before completion replaces the first.
  completed_ = std::move(fn);
}

bool AssetLoadRequest::Poll() {
  if (!LaterFrame() || (ready_ && !ready_())) return false;
  if (finish_) asset_ = finish_();
  // Dropping both functions releases whatever they captured, even if the request lives on.
  ready_ = nullptr;
  finish_ = nullptr;
  return true;
}

}  // namespace Engine
