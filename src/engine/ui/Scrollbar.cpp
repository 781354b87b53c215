/*
 * Turns pointer positions into a value from 0 to 1 and shows it through the handle's anchors.
 * Presses and drags go through SetFromPointer to Set, which stores the value and moves the handle
 * before telling listeners.
 */
#include "Scrollbar.h"

#include <algorithm>
#include <cmath>

#include "RectTransform.h"
#include "engine/core/GameObject.h"

namespace Engine {

void Scrollbar::Set(float v, bool notify) {
  // std::clamp lets NaN through, so it is replaced first.
  if (std::isnan(v)) v = 0;
  v = std::clamp(v, 0.0f, 1.0f);
  // Snaps to evenly spaced stops: with 5 steps, 0.6 becomes round(2.4) / 4 = 0.5.
  if (numberOfSteps > 1)
    v = std::round(v * static_cast<float>(numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
  if (v == value_) return;
  value_ = v;
  UpdateHandle();
  if (notify) onValueChanged.Invoke(value_);
}

void Scrollbar::set_size(float v) {
  size_ = std::isnan(v) ? 0 : std::clamp(v, 0.0f, 1.0f);
  UpdateHandle();
}

void Scrollbar::UpdateHandle() {
  auto handle = handleRect.lock();
  if (Object::IsNull(handle)) return;
  const int axis = Axis();
  // The handle travels only over the part of the bar it does not cover: value 0.5 and size 0.2
  // give anchors 0.4 and 0.6.
  const float start = Reversed() ? 1 - value_ : value_;
  float lo = start * (1 - size_), hi = lo + size_;
  Vector2 mn = handle->anchorMin, mx = handle->anchorMax;
  (axis == 0 ? mn.x : mn.y) = lo;
  (axis == 0 ? mx.x : mx.y) = hi;
  (axis == 0 ? mn.y : mn.x) = 0;
  (axis == 0 ? mx.y : mx.x) = 1;
  handle->anchorMin = mn;
  handle->anchorMax = mx;
}

void Scrollbar::SetFromPointer(const PointerEventData& e) {
  const Rect r = RectTransform::ScreenRect(gameObject());
  const int axis = Axis();
  const float length = axis == 0 ? r.width : r.height;
  const float handle = length * size_;
  // A handle that fills the bar has no room to travel, and the division below needs a positive
  // length.
  if (length - handle <= 0) return;
  const float along = (axis == 0 ? e.position.x - r.x : e.position.y - r.y) - grabOffset_;
  // On a bar of 200 with a handle of 40, a pointer at 100 gives (100 - 20) / 160 = 0.5.
  float t = (along - handle / 2) / (length - handle);
  set_value(Reversed() ? 1 - t : t);
}

void Scrollbar::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (!IsInteractable()) return;
  grabOffset_ = 0;
  // A press on the handle grabs it where it is; a press beside it jumps there.
  auto handle = handleRect.lock();
  if (!Object::IsNull(handle)) {
    const Rect h = RectTransform::ScreenRect(handle->gameObject());
    if (e.position.x >= h.x && e.position.x <= h.x + h.width && e.position.y >= h.y && e.position.y <= h.y + h.height) {
      // Remembering the distance from the handle's centre keeps the handle from jumping when the
      // drag starts; the value stays as it is.
      grabOffset_ = Axis() == 0 ? e.position.x - (h.x + h.width / 2) : e.position.y - (h.y + h.height / 2);
      return;
    }
  }
  SetFromPointer(e);
}

void Scrollbar::OnBeginDrag(PointerEventData&) {}

void Scrollbar::OnDrag(PointerEventData& e) {
  if (IsInteractable()) SetFromPointer(e);
}

}  // namespace Engine
