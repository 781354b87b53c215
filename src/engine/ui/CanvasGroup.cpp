/*
 * Walks from an object up its parents, looking for an active group that forbids interaction.
 */
#include "CanvasGroup.h"

#include "engine/core/GameObject.h"

namespace Engine {

bool CanvasGroup::AllowsInteraction(const GameObject* object) {
  for (const Transform* t = object ? object->transform() : nullptr; t; t = t->parent()) {
    auto group = t->gameObject()->GetComponent<CanvasGroup>();
    if (!group || !group->isActiveAndEnabled()) continue;
    if (!group->interactable) return false;
    // Comes after the interactable test, so this group's own setting still counts.
    if (group->ignoreParentGroups) break;
  }
  return true;
}

}  // namespace Engine
