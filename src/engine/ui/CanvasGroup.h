#pragma once
#include "engine/core/Component.h"

namespace Engine {

// Fades and gates a UI subtree: its alpha multiplies the drawn alpha below it; with
// blocksRaycasts off nothing below is hit; with interactable off nothing below reacts.
// A group with ignoreParentGroups stops the walk to groups further up. Main thread only.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  // Whether the groups at and above `object` let its components react.
  static bool AllowsInteraction(const GameObject* object);
};

}  // namespace Engine
