/*
 * Works out where UI objects lie, from anchors and size deltas to screen pixels. Sizes come from
 * the parent: rect() asks LayoutSizeOf for the parent's size, which may call rect() on the parent
 * and so climb the hierarchy. Positions climb too, as LocalToScreen combines the parent's map with
 * the child's pivot point. Nothing is cached, so each call walks the parents again and reflects
 * their fields at that moment.
 */
#include "RectTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"

namespace Engine {

// A null object gives the screen size, and so does an object with neither a RectTransform nor a
// Canvas; its own ancestors are not searched.
Vector2 RectTransform::LayoutSizeOf(const GameObject* object) {
  if (!Object::IsNull(object)) {
    if (auto rt = object->FindComponent<RectTransform>()) {
      Rect r = rt->rect();
      return {r.width, r.height};
    }
    if (auto canvas = object->FindComponent<Canvas>()) return canvas->size();
  }
  return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

Rect RectTransform::rect() const {
  Vector2 size;
  GameObject* object = gameObject();
  // A canvas's rectangle is the canvas itself, whatever its anchors say.
  if (object) {
    if (auto canvas = object->FindComponent<Canvas>()) size = canvas->size();
  }
  // A zero size means that no canvas supplied one, so the anchors decide.
  if (size == Vector2{}) {
    Transform* parent = transform() ? transform()->parent() : nullptr;
    Vector2 parentSize = LayoutSizeOf(parent ? parent->gameObject() : nullptr);
    size.x = parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x;
    size.y = parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y;
  }
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// Solves the formula in rect() for sizeDelta: for a width of 300 in a parent 400 wide with anchors
// 0 to 1, sizeDelta.x becomes -100. A later change of the parent's size changes the result again
// unless the anchors coincide.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Transform* parent = transform() ? transform()->parent() : nullptr;
  Vector2 parentSize = LayoutSizeOf(parent ? parent->gameObject() : nullptr);
  if (axis == 0) {
    sizeDelta.x = size - parentSize.x * (anchorMax.x - anchorMin.x);
  } else {
    sizeDelta.y = size - parentSize.y * (anchorMax.y - anchorMin.y);
  }
}

// A negative scale swaps the corners, so the minimum and the absolute difference keep the size
// non-negative: x 10, width 20 at scale -1 and offset 0 gives x -30, width 20.
Rect UIAffine::Apply(const Rect& r) const {
  const Vector2 a = Apply(Vector2{r.x, r.y});
  const Vector2 b = Apply(Vector2{r.x + r.width, r.y + r.height});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

Vector2 RectTransform::PivotInParent(const GameObject& object) {
  const Transform* t = object.transform();
  Vector2 p{t->localPosition.x, t->localPosition.y};
  auto rt = object.FindComponent<RectTransform>();
  if (!rt) return p;
  Transform* parent = t->parent();
  Rect pr{0, 0, 0, 0};
  if (parent) {
    if (auto prt = parent->gameObject()->FindComponent<RectTransform>()) {
      pr = prt->rect();
    } else {
      const Vector2 size = LayoutSizeOf(parent->gameObject());
      // A parent without a RectTransform is treated as a rectangle centred on its origin.
      pr = {-size.x / 2, -size.y / 2, size.x, size.y};
    }
  }
  const float minX = pr.x + rt->anchorMin.x * pr.width, maxX = pr.x + rt->anchorMax.x * pr.width;
  const float minY = pr.y + rt->anchorMin.y * pr.height, maxY = pr.y + rt->anchorMax.y * pr.height;
  // The pivot picks a point between the two anchors: anchors at -200 and 200 with pivot 0.5 give
  // 0, to which anchoredPosition and localPosition are added.
  p.x += minX + (maxX - minX) * rt->pivot.x + rt->anchoredPosition.x;
  p.y += minY + (maxY - minY) * rt->pivot.y + rt->anchoredPosition.y;
  return p;
}

UIAffine RectTransform::ChildAffine(const UIAffine& parent, const GameObject& child) {
  const Vector2 p = PivotInParent(child);
  const Vector3& s = child.transform()->localScale;
  return {{parent.scale.x * s.x, parent.scale.y * s.y}, parent.Apply(p)};
}

// Recurses to the root and builds the map on the way back down. A null object gets the identity
// map.
UIAffine RectTransform::LocalToScreen(const GameObject* object) {
  if (Object::IsNull(object)) return {};
  Transform* parent = object->transform()->parent();
  if (!parent) {
    const Vector3& s = object->transform()->localScale;
    if (auto canvas = object->FindComponent<Canvas>()) {
      const float k = canvas->scaleFactor();
      auto rt = object->FindComponent<RectTransform>();
      // Placing the origin at the pivot's share of the screen matches rect(), which starts at
      // -pivot * size. On a screen 1920 wide with pivot 0.5, offset.x is 960. The root canvas's
      // localPosition plays no part.
      const Vector2 pivot = rt ? rt->pivot : Vector2{0.5f, 0.5f};
      return {{k * s.x, k * s.y},
              {static_cast<float>(Screen::width()) * pivot.x, static_cast<float>(Screen::height()) * pivot.y}};
    }
    return {{s.x, s.y}, {object->transform()->localPosition.x, object->transform()->localPosition.y}};
  }
  return ChildAffine(LocalToScreen(parent->gameObject()), *object);
}

Rect RectTransform::ScreenRect(const GameObject* object) {
  if (Object::IsNull(object)) return {};
  auto rt = object->FindComponent<RectTransform>();
  const Rect local = rt ? rt->rect() : Rect{};
  return LocalToScreen(object).Apply(local);
}

Vector2 RectTransform::ScreenPointToLocal(const GameObject* object, Vector2 screen) {
  return LocalToScreen(object).Inverse(screen);
}

}  // namespace Engine
