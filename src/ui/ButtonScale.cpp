/*
 * Turns pointer events into one scale tween, created on the first press and then replayed forward
 * and backward. A press calls Animate; a release or an exit calls Restore, which clears
 * hasTriggerDown so that whichever comes second does nothing.
 */
#include "ButtonScale.h"

#include "engine/core/GameObject.h"

namespace QuonCore::UI {

void ButtonScale::Awake() {
  if (!trans) trans = transform();
}

void ButtonScale::Animate() {
  if (isPlaying) return;
  isPlaying = true;
  if (!tween) {
    tween = Engine::ScaleTween::Create(trans, {scaleX, scaleY, 1}, duration);
    if (!tween) {
      isPlaying = false;
      return;
    }
    // Weak, because the button owns the tween: a strong capture would make a cycle that keeps both
    // alive.
    std::weak_ptr<ButtonScale> self = SharedAs<ButtonScale>();
    tween->onComplete = [self] {
      if (auto b = self.lock()) b->isPlaying = false;
    };
  }
  tween->PlayForward();
}

void ButtonScale::Restore() {
  isPlaying = true;
  if (tween) tween->PlayBackward();
  hasTriggerUp = false;
  isMoveOut = false;
  hasTriggerDown = false;
}

void ButtonScale::OnPointerDown(Engine::PointerEventData&) {
  hasTriggerDown = true;
  hasTriggerUp = false;
  Animate();
}

void ButtonScale::OnPointerUp(Engine::PointerEventData&) {
  if (hasTriggerDown && !hasTriggerUp) {
    hasTriggerUp = true;
    Restore();
  }
}

void ButtonScale::OnPointerEnter(Engine::PointerEventData&) { isMoveOut = false; }

void ButtonScale::OnPointerExit(Engine::PointerEventData&) {
  if (!isMoveOut && hasTriggerDown && !hasTriggerUp) {
    isMoveOut = true;
    Restore();
  }
}

}  // namespace QuonCore::UI
