/*
 * Places the children of a group one axis at a time: collect the participating children, read each
 * one's sizes, then turn the group's own size into positions and sizes. Along the group's
 * direction the children share the length; across it each is fitted on its own. The same totals
 * serve the group's own placement and the queries of a parent group, so nested groups measure
 * recursively. Totals are not cached, so each query walks the children again.
 */
#include "LayoutGroup.h"

#include <algorithm>

#include "LayoutElement.h"
#include "RectTransform.h"
#include "engine/core/GameObject.h"

namespace Engine {

void LayoutGroup::SetLayout() {
  if (!isActiveAndEnabled()) return;
  ++layoutCount_;
  // Horizontal goes first, so the vertical pass reads children whose widths are already set.
  SetLayoutAlongAxis(0);
  SetLayoutAlongAxis(1);
}

std::vector<RectTransform*> LayoutGroup::Children() const {
  std::vector<RectTransform*> out;
  Transform* t = transform();
  out.reserve(static_cast<size_t>(t->childCount()));
  for (int i = 0; i < t->childCount(); ++i) {
    GameObject* o = t->GetChild(i)->gameObject();
    if (!LayoutUtility::Participates(*o)) continue;
    const auto& cs = o->components();
    for (size_t k = 1; k < cs.size(); ++k) {
      // A child without a live RectTransform is left out, so it takes neither room nor spacing.
      if (auto* rt = dynamic_cast<RectTransform*>(cs[k].get()); rt && !rt->destroyed()) {
        out.push_back(rt);
        break;
      }
    }
  }
  return out;
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
  const int a = static_cast<int>(childAlignment);
  // Reads the anchor as a cell in rows of three: value 5 is column 2 and row 1, giving 1
  // horizontally and 0.5 vertically.
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

Vector2 LayoutGroup::OwnSize() const {
  auto rt = gameObject()->GetComponent<RectTransform>();
  if (!rt) return {};
  const Rect r = rt->rect();
  return {r.width, r.height};
}

float LayoutGroup::StartOffset(int axis, float required) const {
  const Vector2 size = OwnSize();
  const float available =
      (axis == 0 ? size.x : size.y) - static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  // For size 200, padding 10 on both sides and content of 100, the surplus is 80, so centred
  // content starts at 10 + 40 = 50. A negative surplus moves centred or far-aligned content out
  // past the near padding.
  const float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

HorizontalOrVerticalLayoutGroup::Sizes HorizontalOrVerticalLayoutGroup::ChildSizes(const RectTransform& child,
                                                                                   int axis) const {
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  Sizes s;
  if (control) {
    s = LayoutUtility::GetSizes(*child.gameObject(), axis);
  } else {
    const Rect r = child.rect();
    // An uncontrolled child counts with its current size as both min and preferred, so it is never
    // planned smaller than it is.
    s.min = s.preferred = axis == 0 ? r.width : r.height;
  }
  if (expand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

HorizontalOrVerticalLayoutGroup::Sizes HorizontalOrVerticalLayoutGroup::Totals(int axis) const {
  std::vector<Sizes> sizes;
  for (const RectTransform* child : Children()) sizes.push_back(ChildSizes(*child, axis));
  return Totals(axis, sizes);
}

HorizontalOrVerticalLayoutGroup::Sizes HorizontalOrVerticalLayoutGroup::Totals(int axis,
                                                                               const std::vector<Sizes>& sizes) const {
  // True when the axis is the one the children follow each other on; there sizes add up, while
  // across it the largest child decides.
  const bool along = (axis == 1) == vertical_;
  const float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  Sizes total;
  for (const Sizes& s : sizes) {
    if (along) {
      total.min += s.min;
      total.preferred += s.preferred;
      total.flexible += s.flexible;
    } else {
      total.min = std::max(total.min, s.min);
      total.preferred = std::max(total.preferred, s.preferred);
      total.flexible = std::max(total.flexible, s.flexible);
    }
  }
  if (along && sizes.size() > 1) {
    // Gaps lie only between children: three of preferred size 50 with spacing 10 and padding 5 + 5
    // ask for 150 + 20 + 10 = 180.
    const float gaps = spacing * static_cast<float>(sizes.size() - 1);
    total.min += gaps;
    total.preferred += gaps;
  }
  total.min += pad;
  total.preferred = std::max(total.preferred + pad, total.min);
  return total;
}

void HorizontalOrVerticalLayoutGroup::SetLayoutAlongAxis(int axis) {
  const Vector2 own = OwnSize();
  const float size = axis == 0 ? own.x : own.y;
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const float inner = size - static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  auto children = Children();
  if (reverseArrangement) std::reverse(children.begin(), children.end());
  // Each child's sizes once per pass: the totals and the placement share them.
  std::vector<Sizes> sizes;
  sizes.reserve(children.size());
  for (const RectTransform* child : children) sizes.push_back(ChildSizes(*child, axis));
  const bool along = (axis == 1) == vertical_;
  if (!along) {
    // Across: each child on its own, within the padded size.
    for (size_t i = 0; i < children.size(); ++i) {
      RectTransform* child = children[i];
      const Sizes& s = sizes[i];
      // With inner 180, min 20 and preferred 100, a child without flexibility gets 100 and a
      // flexible one 180. Taking the max with min keeps the clamp's upper bound from falling below
      // its lower one when the group is smaller than the child's min.
      const float required = control ? std::clamp(inner, s.min, s.flexible > 0 ? std::max(size, s.min) : s.preferred)
                                     : (axis == 0 ? child->rect().width : child->rect().height);
      LayoutUtility::SetChildAlongAxis(*child, axis, StartOffset(axis, required), required);
    }
    return;
  }
  const Sizes total = Totals(axis, sizes);
  const float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  // Content smaller than the group and nothing to stretch: aligned.
  if (total.flexible == 0 && total.preferred < size) pos = StartOffset(axis, total.preferred - pad);
  float minToPreferred = 0, flexibleShare = 0;
  // The test avoids dividing by zero. Group size 150 between totals of 100 and 200 gives 0.5, so a
  // child of min 40 and preferred 80 gets 60. Below the total min the factor stays 0 and the
  // children run past the far edge.
  if (total.min != total.preferred)
    minToPreferred = std::clamp((size - total.min) / (total.preferred - total.min), 0.0f, 1.0f);
  // Room beyond preferred is split by weight: size 300, preferred 200 and total flexibility 2 give
  // 50 per unit.
  if (size > total.preferred && total.flexible > 0) flexibleShare = (size - total.preferred) / total.flexible;
  for (size_t i = 0; i < children.size(); ++i) {
    RectTransform* child = children[i];
    const Sizes& s = sizes[i];
    float childSize = s.min + (s.preferred - s.min) * minToPreferred;
    childSize += s.flexible * flexibleShare;
    if (control) {
      LayoutUtility::SetChildAlongAxis(*child, axis, pos, childSize);
    } else {
      // The child keeps its size; the room it was given aligns it.
      const float current = axis == 0 ? child->rect().width : child->rect().height;
      LayoutUtility::SetChildAlongAxis(*child, axis, pos + (childSize - current) * AlignmentOnAxis(axis), current);
    }
    // Moves on by the room given, not the size kept, so an uncontrolled child of 50 in a slot of
    // 90 still leaves the next child after the full 90.
    pos += childSize + spacing;
  }
}

}  // namespace Engine
