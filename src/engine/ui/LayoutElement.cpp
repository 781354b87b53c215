#include "LayoutElement.h"

#include <algorithm>

#include "Image.h"
#include "LayoutGroup.h"
#include "RectTransform.h"
#include "Text.h"
#include "TextMeshLabel.h"
#include "engine/GameObject.h"

namespace Engine {
namespace {

LayoutElement* ElementOf(const GameObject& o) {
  auto e = o.GetComponent<LayoutElement>();
  return e && e->isActiveAndEnabled() ? e.get() : nullptr;
}

LayoutGroup* GroupOf(const GameObject& o) {
  auto g = o.GetComponent<LayoutGroup>();
  return g && g->isActiveAndEnabled() ? g.get() : nullptr;
}

// What the object's content wants: a label its text, an image its sprite.
float ContentSize(const GameObject& o, int axis) {
  if (auto t = o.GetComponent<Text>(); t && t->isActiveAndEnabled()) {
    const Vector2 s = MonospaceTextSize(t->text, static_cast<float>(t->fontSize));
    return axis == 0 ? s.x : s.y;
  }
  if (auto t = o.GetComponent<TextMeshLabel>(); t && t->isActiveAndEnabled()) {
    const Vector2 s = t->preferredSize();
    return axis == 0 ? s.x : s.y;
  }
  if (auto i = o.GetComponent<Image>(); i && i->isActiveAndEnabled() && i->sprite) {
    return axis == 0 ? i->sprite->rect.width : i->sprite->rect.height;
  }
  return 0;
}

}  // namespace

float LayoutUtility::GetMinSize(const GameObject& o, int axis) {
  if (LayoutElement* e = ElementOf(o)) {
    const float v = axis == 0 ? e->minWidth : e->minHeight;
    if (v >= 0) return v;
  }
  if (LayoutGroup* g = GroupOf(o)) return g->TotalMin(axis);
  return 0;
}

float LayoutUtility::GetPreferredSize(const GameObject& o, int axis) {
  float v = -1;
  if (LayoutElement* e = ElementOf(o)) v = axis == 0 ? e->preferredWidth : e->preferredHeight;
  if (v < 0) {
    LayoutGroup* g = GroupOf(o);
    v = g ? g->TotalPreferred(axis) : ContentSize(o, axis);
  }
  return std::max(v, GetMinSize(o, axis));
}

float LayoutUtility::GetFlexibleSize(const GameObject& o, int axis) {
  if (LayoutElement* e = ElementOf(o)) {
    const float v = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
    if (v >= 0) return v;
  }
  if (LayoutGroup* g = GroupOf(o)) return g->TotalFlexible(axis);
  return 0;
}

bool LayoutUtility::Participates(const GameObject& child) {
  if (!child.activeSelf()) return false;
  LayoutElement* e = ElementOf(child);
  return !(e && e->ignoreLayout);
}

void LayoutUtility::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  if (axis == 0) {
    child.anchorMin.x = child.anchorMax.x = 0;
    child.sizeDelta.x = size;
    child.anchoredPosition.x = pos + size * child.pivot.x;
  } else {
    child.anchorMin.y = child.anchorMax.y = 1;
    child.sizeDelta.y = size;
    child.anchoredPosition.y = -pos - size * (1 - child.pivot.y);
  }
}

}  // namespace Engine
