/*
 * Resizes the direct children along axis 0 to a fixed width and writes their current height back
 * along axis 1, skipping those without a RectTransform.
 */
#include "CanvasShowSize.h"

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

void CanvasShowSize::Update() {
  Engine::Transform* t = transform();
  for (int i = 0; i < t->childCount(); ++i) {
    auto rt = t->GetChild(i)->gameObject()->GetComponent<Engine::RectTransform>();
    if (!rt) continue;
    rt->SetSizeWithCurrentAnchors(0, newWidth);
    rt->SetSizeWithCurrentAnchors(1, rt->rect().height);
  }
}
