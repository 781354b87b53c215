#pragma once
#include "Selectable.h"
#include "engine/core/UIEvent.h"

namespace Engine {

// A clickable button: a pointer click or a submit on it runs onClick. Main thread only.
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  UIEvent<> onClick;

  // A click as the event system delivers it: onClick runs only when the button is
  // active and enabled in the hierarchy and interactable. True when it ran.
  bool Press();

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
};

}  // namespace Engine
