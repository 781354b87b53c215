#pragma once
#include <cstdint>
#include <vector>

#include "LayoutElement.h"
#include "TextAnchor.h"
#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

class RectTransform;

struct RectOffset {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  int32_t horizontal() const { return left + right; }
  int32_t vertical() const { return top + bottom; }
};

// Base of the components that lay out their children. Each frame (LateUpdate) and on
// demand (SetLayout) it places its participating children; as a child of another
// group it reports its own min, preferred and flexible totals. Main thread only.
class LayoutGroup : public Component {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Places the children now, horizontally then vertically.
  void SetLayout();
  // The totals this group asks of its parent, along an axis.
  virtual float TotalMin(int axis) const = 0;
  virtual float TotalPreferred(int axis) const = 0;
  virtual float TotalFlexible(int axis) const = 0;
  int32_t layoutCount() const { return layoutCount_; }

 protected:
  void LateUpdate() override { SetLayout(); }
  virtual void SetLayoutAlongAxis(int axis) = 0;
  // The participating children, in sibling order.
  std::vector<RectTransform*> Children() const;
  // 0, 0.5 or 1: where the alignment puts content along an axis (y from the top).
  float AlignmentOnAxis(int axis) const;
  // The offset of content of `required` size inside the padded rectangle.
  float StartOffset(int axis, float required) const;
  Vector2 OwnSize() const;

 private:
  int32_t layoutCount_ = 0;
};

// Children in a row or a column: sizes from their layout values when the group
// controls them (shared out by flexibility when there is room, else between min and
// preferred), spacing between them, alignment of what is left. Main thread only.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  bool childForceExpandWidth = true, childForceExpandHeight = true;
  bool childControlWidth = true, childControlHeight = true;
  bool reverseArrangement = false;

  float TotalMin(int axis) const override { return Totals(axis).min; }
  float TotalPreferred(int axis) const override { return Totals(axis).preferred; }
  float TotalFlexible(int axis) const override { return Totals(axis).flexible; }

 protected:
  explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
  void SetLayoutAlongAxis(int axis) override;

 private:
  using Sizes = LayoutUtility::Sizes;
  Sizes ChildSizes(const RectTransform& child, int axis) const;
  Sizes Totals(int axis, const std::vector<Sizes>& sizes) const;
  Sizes Totals(int axis) const;
  bool vertical_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

}  // namespace Engine
