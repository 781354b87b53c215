/*
 * Hit test for an image with a rectangular hole: points outside the rectangle fail first, then
 * those inside the hole.
 */
#include "RaycastImage.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace Game::UI {

bool RaycastImage::IsRaycastLocationValid(Engine::Vector2 screenPoint) const {
  if (alphaHitTestMinimumThreshold > 1) return false;
  auto rt = gameObject() ? gameObject()->GetComponent<Engine::RectTransform>() : nullptr;
  if (!rt) return false;
  const Engine::Rect r = rt->rect();
  const Engine::Vector2 p = Engine::RectTransform::ScreenPointToLocal(gameObject(), screenPoint);
  if (p.x < r.x || p.x > r.x + r.width || p.y < r.y || p.y > r.y + r.height) return false;
  if (r.width <= 0 || r.height <= 0) return true;
  // Being far enough on one axis is a hit: at width 200 and HoleRadius 0.05, that means 10 units
  // or more from the middle.
  if (std::fabs(p.x - RaycastMidPos.x) / r.width >= HoleRadius) return true;
  if (std::fabs(p.y - RaycastMidPos.y) / r.height < HoleRadius) return false;
  return true;
}

}  // namespace Game::UI
