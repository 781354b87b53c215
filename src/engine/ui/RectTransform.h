#pragma once
#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

class GameObject;

// A 2D map from an object's local space to screen pixels (origin bottom left, y up):
// screen = offset + scale * local. UI objects scale and move; they do not rotate.
struct UIAffine {
  Vector2 scale{1, 1};
  Vector2 offset;
  Vector2 Apply(Vector2 p) const { return {offset.x + scale.x * p.x, offset.y + scale.y * p.y}; }
  // Screen point back to local space; a zero scale maps everything to the origin.
  Vector2 Inverse(Vector2 p) const {
    return {scale.x != 0 ? (p.x - offset.x) / scale.x : 0, scale.y != 0 ? (p.y - offset.y) / scale.y : 0};
  }
  Rect Apply(const Rect& r) const;
};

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

  // Where `object`'s local origin (its pivot) sits in its parent's local space: the
  // anchor point inside the parent's rectangle plus anchoredPosition plus the
  // transform's localPosition (a plain Transform: its localPosition alone).
  static Vector2 PivotInParent(const GameObject& object);
  // The map from `child`'s local space given its parent's map.
  static UIAffine ChildAffine(const UIAffine& parent, const GameObject& child);
  // The map from `object`'s local space to the screen. A root canvas covers the screen
  // (its centre at the screen's centre, scaled by its scale factor); any other root maps
  // one unit to one pixel.
  static UIAffine LocalToScreen(const GameObject* object);
  // The object's rectangle on screen (zero size without a RectTransform).
  static Rect ScreenRect(const GameObject* object);
  // A screen point in `object`'s local space (as for a screen-overlay canvas).
  static Vector2 ScreenPointToLocal(const GameObject* object, Vector2 screen);
};

}  // namespace Engine
