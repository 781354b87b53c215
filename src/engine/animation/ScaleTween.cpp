/*
 * Keeps one clock, elapsed_, that runs up or down with the sign of direction_; each step clamps
 * it, writes the scale it stands for, and at an end stops and reports completion.
 */
#include "ScaleTween.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Engine {

std::shared_ptr<ScaleTween> ScaleTween::Create(Transform* target, Vector3 to, float duration) {
  if (Object::IsNull(target) || Object::IsNull(target->gameObject())) return nullptr;
  auto tween = target->gameObject()->AddComponent<ScaleTween>();
  tween->from = target->localScale;
  tween->to = to;
  tween->duration = std::max(0.0f, duration);
  return tween;
}

void ScaleTween::Play(int direction) {
  direction_ = direction;
  // Already at that end: done at once, as a tween of no length would be.
  if ((direction > 0 && elapsed_ >= duration) || (direction < 0 && elapsed_ <= 0)) Advance(0);
}

void ScaleTween::Apply() {
  Transform* t = transform();
  if (!t) return;
  const float k = duration > 0 ? elapsed_ / duration : (elapsed_ > 0 ? 1.0f : 0.0f);
  t->localScale = from + (to - from) * k;
}

void ScaleTween::Advance(float dt) {
  if (direction_ == 0) return;
  elapsed_ = std::clamp(elapsed_ + dt * static_cast<float>(direction_), 0.0f, duration);
  // With no length there is no fraction to take, so the clock briefly holds 1 or 0 and Apply lands
  // exactly on `to` or `from`.
  if (duration <= 0) elapsed_ = direction_ > 0 ? 1.0f : 0.0f;
  Apply();
  const bool done = direction_ > 0 ? elapsed_ >= duration : elapsed_ <= 0;
  if (!done) return;
  // Cleared before the callback runs, so a PlayForward or PlayBackward made inside onComplete is
  // not undone here.
  direction_ = 0;
  if (duration <= 0) elapsed_ = 0;
  if (onComplete) {
    try {
      onComplete();
    } catch (const std::exception& e) {
      Log::Write(LogType::Exception, std::string("ScaleTween onComplete: ") + e.what());
    }
  }
}

void ScaleTween::Update() { Advance(Time::deltaTime()); }

}  // namespace Engine
