/*
 * Resizes an object's own RectTransform, either to the measured size of its content or to a fixed
 * aspect ratio. Both passes leave the rectangle alone when the component is inactive or the object
 * has no RectTransform.
 */
#include "ContentSizeFitter.h"

#include <algorithm>

#include "LayoutElement.h"
#include "RectTransform.h"
#include "engine/core/GameObject.h"

namespace Engine {

void ContentSizeFitter::SetLayout() {
  if (!isActiveAndEnabled()) return;
  auto rt = gameObject()->GetComponent<RectTransform>();
  if (!rt) return;
  const FitMode modes[2] = {horizontalFit, verticalFit};
  for (int axis = 0; axis < 2; ++axis) {
    if (modes[axis] == FitMode::Unconstrained) continue;
    const float size = modes[axis] == FitMode::MinSize ? LayoutUtility::GetMinSize(*gameObject(), axis)
                                                       : LayoutUtility::GetPreferredSize(*gameObject(), axis);
    // Width is set before the loop measures height, so the vertical measurement runs with the new
    // width in place.
    rt->SetSizeWithCurrentAnchors(axis, size);
  }
}

void AspectRatioFitter::SetLayout() {
  if (!isActiveAndEnabled() || aspectMode == AspectMode::None || aspectRatio <= 0) return;
  auto rt = gameObject()->GetComponent<RectTransform>();
  if (!rt) return;
  const Rect r = rt->rect();
  switch (aspectMode) {
    case AspectMode::WidthControlsHeight: rt->SetSizeWithCurrentAnchors(1, r.width / aspectRatio); break;
    case AspectMode::HeightControlsWidth: rt->SetSizeWithCurrentAnchors(0, r.height * aspectRatio); break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
      Transform* parent = transform()->parent();
      const Vector2 p = RectTransform::LayoutSizeOf(parent ? parent->gameObject() : nullptr);
      // Returns before the anchors change, so a parent without area leaves the rectangle as it
      // was.
      if (p.x <= 0 || p.y <= 0) return;
      // Stretch over the parent, then shrink (fit) or grow (envelope) one side.
      rt->anchorMin = {0, 0};
      rt->anchorMax = {1, 1};
      rt->anchoredPosition = {};
      Vector2 size{p.x, p.x / aspectRatio};
      const bool fit = aspectMode == AspectMode::FitInParent;
      // In a 200 x 100 parent at ratio 1, size starts as 200 x 200. Fitting switches to 100 x 100,
      // while enveloping keeps 200 x 200.
      if ((size.y > p.y) == fit) size = {p.y * aspectRatio, p.y};
      // With stretched anchors sizeDelta is the difference from the parent: (-100, 0) for that
      // fit, (0, 100) for that envelope.
      rt->sizeDelta = {size.x - p.x, size.y - p.y};
      break;
    }
    case AspectMode::None: break;
  }
}

}  // namespace Engine
