#pragma once
#include "UIEvent.h"
#include "engine/Component.h"

namespace Engine {

// A clickable button. Main thread only.
class Button : public Component {
 public:
  bool interactable = true;
  UIEvent<> onClick;

  // A click as the event system delivers it: onClick runs only when the button is
  // active and enabled in the hierarchy and interactable. True when it ran.
  bool Press();
};

}  // namespace Engine
