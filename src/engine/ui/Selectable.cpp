/*
 * Keeps the pointer and selection flags that the event handlers set, and clears them when the
 * control is disabled.
 */
#include "Selectable.h"

#include "CanvasGroup.h"
#include "EventSystem.h"
#include "engine/core/GameObject.h"

namespace Engine {

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::Select() {
  if (EventSystem* system = EventSystem::current()) system->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerEnter(PointerEventData&) { pointerInside_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { pointerInside_ = false; }
// A press counts only while the control may react, but a release always clears the flag, so it
// cannot stick if interaction is switched off in between.
void Selectable::OnPointerDown(PointerEventData&) {
  if (IsInteractable()) pointerDown_ = true;
}
void Selectable::OnPointerUp(PointerEventData&) { pointerDown_ = false; }
void Selectable::OnSelect(BaseEventData&) { selected_ = true; }
void Selectable::OnDeselect(BaseEventData&) { selected_ = false; }

void Selectable::OnDisable() {
  pointerInside_ = pointerDown_ = false;
  if (selected_) {
    selected_ = false;
    // The event system's selection is cleared only if it still names this object, so a selection
    // that has moved elsewhere is left alone.
    if (EventSystem* system = EventSystem::current(); system && system->currentSelectedGameObject() == gameObject())
      system->SetSelectedGameObject(nullptr);
  }
}

}  // namespace Engine
