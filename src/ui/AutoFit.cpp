/*
 * Stretches an object over its parent through local scale alone, leaving its rectangle's own size
 * as it is.
 */
#include "AutoFit.h"

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace QuonCore::UI {

void AutoFit::Fit() {
  Engine::Transform* own = transform();
  Engine::Transform* parent = own ? own->parent() : nullptr;
  if (!parent) return;
  auto rt = gameObject()->GetComponent<Engine::RectTransform>();
  auto prt = parent->gameObject()->GetComponent<Engine::RectTransform>();
  if (!rt || !prt) return;
  const Engine::Rect r = rt->rect(), p = prt->rect();
  // Both sides are divisors below; a 100 by 50 rectangle in a 200 by 200 parent gets (2, 4, 1).
  if (r.width == 0 || r.height == 0) return;
  const Engine::Vector3 scale{p.width / r.width, p.height / r.height, 1};
  if (!(own->localScale == scale)) own->localScale = scale;
}

}  // namespace QuonCore::UI
