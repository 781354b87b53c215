/*
 * Answers what size an object wants along one axis, and places a child at a given position and
 * size. A query gathers the object's enabled components in one pass, then settles min, preferred
 * and flexible separately, so one value can come from a LayoutElement and the next from a group or
 * the content. Layout groups call this for their children, and a nested group's totals lead back
 * here for its own.
 */
#include "LayoutElement.h"

#include <algorithm>

#include "Image.h"
#include "LayoutGroup.h"
#include "RectTransform.h"
#include "Text.h"
#include "TextMeshLabel.h"
#include "engine/core/GameObject.h"

namespace Engine {
namespace {

// The components layout reads from one object, found in one pass.
struct Sources {
  const LayoutElement* element = nullptr;
  const LayoutGroup* group = nullptr;
  const Text* text = nullptr;
  const TextMeshLabel* label = nullptr;
  const Image* image = nullptr;
};

// The first enabled component of each kind wins; destroyed or disabled ones count as absent. The
// scan starts at index 1, so the component at index 0 is not considered.
Sources SourcesOf(const GameObject& o) {
  Sources s;
  const auto& cs = o.components();
  for (size_t i = 1; i < cs.size(); ++i) {
    const Component* c = cs[i].get();
    if (c->destroyed() || !c->isActiveAndEnabled()) continue;
    if (!s.element) {
      if (auto* e = dynamic_cast<const LayoutElement*>(c)) {
        s.element = e;
        continue;
      }
    }
    if (!s.group) {
      if (auto* g = dynamic_cast<const LayoutGroup*>(c)) {
        s.group = g;
        continue;
      }
    }
    if (auto* g = dynamic_cast<const Graphic*>(c)) {
      if (!s.text) s.text = dynamic_cast<const Text*>(g);
      if (!s.label) s.label = dynamic_cast<const TextMeshLabel*>(g);
      if (!s.image) s.image = dynamic_cast<const Image*>(g);
    }
  }
  return s;
}

// What the object's content wants: a label its text, an image its sprite.
float ContentSize(const Sources& s, int axis) {
  if (s.text) {
    const Vector2 size = MonospaceTextSize(s.text->text, static_cast<float>(s.text->fontSize));
    return axis == 0 ? size.x : size.y;
  }
  if (s.label) {
    const Vector2 size = s.label->preferredSize();
    return axis == 0 ? size.x : size.y;
  }
  if (s.image && s.image->sprite) return axis == 0 ? s.image->sprite->rect.width : s.image->sprite->rect.height;
  return 0;
}

}  // namespace

LayoutUtility::Sizes LayoutUtility::GetSizes(const GameObject& o, int axis) {
  const Sources s = SourcesOf(o);
  Sizes out;
  float v = s.element ? (axis == 0 ? s.element->minWidth : s.element->minHeight) : -1;
  out.min = v >= 0 ? v : (s.group ? s.group->TotalMin(axis) : 0);
  v = s.element ? (axis == 0 ? s.element->preferredWidth : s.element->preferredHeight) : -1;
  // Content feeds only the preferred size, so a bare label has min 0 and can be squeezed.
  // Preferred is raised to min (minWidth 80 with preferredWidth 50 gives 80), which the clamp
  // between the two in the layout groups relies on.
  out.preferred = std::max(v >= 0 ? v : (s.group ? s.group->TotalPreferred(axis) : ContentSize(s, axis)), out.min);
  v = s.element ? (axis == 0 ? s.element->flexibleWidth : s.element->flexibleHeight) : -1;
  out.flexible = v >= 0 ? v : (s.group ? s.group->TotalFlexible(axis) : 0);
  return out;
}

float LayoutUtility::GetMinSize(const GameObject& o, int axis) { return GetSizes(o, axis).min; }
float LayoutUtility::GetPreferredSize(const GameObject& o, int axis) { return GetSizes(o, axis).preferred; }
float LayoutUtility::GetFlexibleSize(const GameObject& o, int axis) { return GetSizes(o, axis).flexible; }

bool LayoutUtility::Participates(const GameObject& child) {
  if (!child.activeSelf()) return false;
  const auto& cs = child.components();
  for (size_t i = 1; i < cs.size(); ++i) {
    auto* e = dynamic_cast<const LayoutElement*>(cs[i].get());
    if (e && !e->destroyed() && e->isActiveAndEnabled()) return !e->ignoreLayout;
  }
  return true;
}

void LayoutUtility::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  if (axis == 0) {
    child.anchorMin.x = child.anchorMax.x = 0;
    child.sizeDelta.x = size;
    // With both anchors on the parent's left edge, sizeDelta is the size itself and the position
    // is the pivot's: pos 10, size 100, pivot 0.5 gives 60.
    child.anchoredPosition.x = pos + size * child.pivot.x;
  } else {
    child.anchorMin.y = child.anchorMax.y = 1;
    child.sizeDelta.y = size;
    // Y grows upwards from the top edge, so pos 10, size 40, pivot 0.5 gives -10 - 20 = -30.
    child.anchoredPosition.y = -pos - size * (1 - child.pivot.y);
  }
}

}  // namespace Engine
