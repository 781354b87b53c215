#include "RectTransform.h"

#include "engine/GameObject.h"
#include "engine/Player.h"
#include "engine/ui/Canvas.h"

namespace Engine {

Vector2 RectTransform::LayoutSizeOf(const GameObject* object) {
  if (!Object::IsNull(object)) {
    if (auto rt = object->GetComponent<RectTransform>()) {
      Rect r = rt->rect();
      return {r.width, r.height};
    }
    if (auto canvas = object->GetComponent<Canvas>()) return canvas->size();
  }
  return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

Rect RectTransform::rect() const {
  Vector2 size;
  GameObject* object = gameObject();
  // A canvas's rectangle is the canvas itself, whatever its anchors say.
  if (object) {
    if (auto canvas = object->GetComponent<Canvas>()) size = canvas->size();
  }
  if (size == Vector2{}) {
    Transform* parent = transform() ? transform()->parent() : nullptr;
    Vector2 parentSize = LayoutSizeOf(parent ? parent->gameObject() : nullptr);
    size.x = parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x;
    size.y = parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y;
  }
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Transform* parent = transform() ? transform()->parent() : nullptr;
  Vector2 parentSize = LayoutSizeOf(parent ? parent->gameObject() : nullptr);
  if (axis == 0) {
    sizeDelta.x = size - parentSize.x * (anchorMax.x - anchorMin.x);
  } else {
    sizeDelta.y = size - parentSize.y * (anchorMax.y - anchorMin.y);
  }
}

}  // namespace Engine
