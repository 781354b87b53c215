#include "Button.h"

namespace Engine {

bool Button::Press() {
  if (!isActiveAndEnabled() || !interactable) return false;
  onClick.Invoke();
  return true;
}

}  // namespace Engine
