/*
 * Pointer clicks and submits both go through Press, which ignores them unless IsInteractable
 * holds.
 */
#include "Button.h"

namespace Engine {

bool Button::Press() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData&) { Press(); }
void Button::OnSubmit(BaseEventData&) { Press(); }

}  // namespace Engine
