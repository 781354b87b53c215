#pragma once
#include "EventInterfaces.h"
#include "engine/core/Component.h"

namespace Engine {

// Base of the UI controls a pointer or the keyboard works: it tracks whether the
// pointer is inside and pressed and whether it is selected, and answers whether it
// may react now (interactable, active, and no canvas group above forbids it).
// Main thread only.
class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  bool interactable = true;

  bool IsInteractable() const;
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }
  bool hasSelection() const { return selected_; }
  // Makes this the event system's selected object.
  void Select();

  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;

 protected:
  void OnDisable() override;

 private:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  bool selected_ = false;
};

}  // namespace Engine
