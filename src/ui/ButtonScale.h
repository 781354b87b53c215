#pragma once
#include <memory>

#include "engine/animation/ScaleTween.h"
#include "engine/core/Component.h"
#include "engine/ui/EventInterfaces.h"

namespace QuonCore::UI {

// Grows a button while it is pressed: a press scales `trans` toward (scaleX, scaleY, 1)
// over `duration` seconds; the release, or the pointer leaving while pressed, plays
// the scale back. `trans` is the component's own transform unless set. Main thread only.
class ButtonScale : public Engine::Component,
                    public Engine::IPointerDownHandler,
                    public Engine::IPointerUpHandler,
                    public Engine::IPointerEnterHandler,
                    public Engine::IPointerExitHandler {
 public:
  float scaleX = 1.1f;
  float scaleY = 1.1f;
  float duration = 0.3f;
  Engine::Transform* trans = nullptr;
  bool isPlaying = false;
  bool isMoveOut = false;
  bool hasTriggerDown = false;
  bool hasTriggerUp = false;
  std::shared_ptr<Engine::ScaleTween> tween;

  void OnPointerDown(Engine::PointerEventData& e) override;
  void OnPointerUp(Engine::PointerEventData& e) override;
  void OnPointerEnter(Engine::PointerEventData& e) override;
  void OnPointerExit(Engine::PointerEventData& e) override;

 protected:
  void Awake() override;

 private:
  void Animate();
  void Restore();
};

}  // namespace QuonCore::UI
