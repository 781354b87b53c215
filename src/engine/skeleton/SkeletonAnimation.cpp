/*
 * Runs the clock of the chosen animation, fed by the frame delta, and reports each arrival at its
 * end.
 */
#include "SkeletonAnimation.h"

#include <cmath>

#include "engine/core/Time.h"

namespace Engine {

void SkeletonAnimation::set_AnimationName(const std::string& name) {
  current_ = name;
  time_ = 0;
  playing_ = animations.count(name) > 0;
}

void SkeletonAnimation::Advance(float dt) {
  if (!playing_ || !(dt > 0) || !std::isfinite(dt)) return;
  const float duration = animations[current_];
  time_ += dt * timeScale;
  if (time_ < duration) return;
  const std::string name = current_;
  if (loop && duration > 0) {
    // At duration 2, a time of 2.5 wraps to 0.5.
    time_ = std::fmod(time_, duration);
  } else {
    time_ = duration;
    playing_ = false;
  }
  // Runs last, so a listener may start another animation.
  Complete.Invoke(name);
}

void SkeletonAnimation::Update() { Advance(Time::deltaTime()); }

}  // namespace Engine
