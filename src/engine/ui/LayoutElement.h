#pragma once
#include "engine/core/Component.h"

namespace Engine {

class GameObject;
class RectTransform;

// Overrides the sizes a layout group reads from a child; a negative value leaves the
// child's own size. With ignoreLayout the group leaves the child where it is.
// Main thread only.
class LayoutElement : public Component {
 public:
  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
};

// The sizes layout reads from an object, along one axis (0 horizontal, 1 vertical):
// a LayoutElement's values win, else a layout group's computed totals, else what the
// object's graphic wants (a label its text, an image its sprite), else 0.
class LayoutUtility {
 public:
  struct Sizes {
    float min = 0, preferred = 0, flexible = 0;
  };
  // The three at once, in one pass over the object's components.
  static Sizes GetSizes(const GameObject& object, int axis);
  static float GetMinSize(const GameObject& object, int axis);
  static float GetPreferredSize(const GameObject& object, int axis);
  static float GetFlexibleSize(const GameObject& object, int axis);
  // Whether a layout group places this child (active, and not ignoring layout).
  static bool Participates(const GameObject& child);
  // Places a child at `pos` from its parent's top-left corner (y down for axis 1)
  // with `size` along `axis`, as layout groups do.
  static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);
};

}  // namespace Engine
