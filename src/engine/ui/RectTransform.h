#pragma once
#include "engine/Component.h"
#include "engine/Vector.h"

namespace Engine {

// The layout rectangle of a UI object, relative to its parent's rectangle: the anchors
// pick a normalised part of the parent's rectangle, the size delta is added to it, the
// pivot is the normalised point the anchored position places. Kept beside the object's
// Transform. Main thread only.
class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};

  // The rectangle in the object's own space (its minimum corner is at -pivot * size).
  Rect rect() const;
  // Sets the size along one axis (0 horizontal, 1 vertical) for the current anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // The size a child of `object` lays out against: its RectTransform's rectangle, else
  // the size of its canvas, else the screen.
  static Vector2 LayoutSizeOf(const GameObject* object);
};

}  // namespace Engine
