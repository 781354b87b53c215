/*
 * Turns pointer places and assigned numbers into a clamped value, and that value into anchors.
 * Every setter ends in Set, which clamps, stops if nothing changed, moves the visuals and only
 * then tells the listeners. Pointer input gets there through set_normalizedValue.
 */
#include "Slider.h"

#include <algorithm>
#include <cmath>

#include "RectTransform.h"

namespace Engine {

float Slider::Clamp(float v) const {
  // NaN would pass through std::clamp and, being unequal to itself, count as a change in Set each
  // time.
  if (std::isnan(v)) v = std::min(minValue_, maxValue_);
  v = std::clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
  return wholeNumbers ? std::round(v) : v;
}

void Slider::Set(float v, bool notify) {
  const float clamped = Clamp(v);
  if (clamped == value_) return;
  value_ = clamped;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
  if (auto fill = fillRect.lock(); !Object::IsNull(fill)) {
    fill->anchorMin.x = 0;
    fill->anchorMax.x = normalizedValue();
  }
  if (auto handle = handleRect.lock(); !Object::IsNull(handle))
    handle->anchorMin.x = handle->anchorMax.x = normalizedValue();
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  UpdateVisuals();
}

void Slider::set_minValue(float v) {
  minValue_ = v;
  Set(value_, true);
}

void Slider::set_maxValue(float v) {
  maxValue_ = v;
  Set(value_, true);
}

void Slider::set_value(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::normalizedValue() const {
  // Avoids dividing by zero. A reversed range works: 10..0 with value 4 gives -6 / -10 = 0.6.
  if (minValue_ == maxValue_) return 0;
  return (value_ - minValue_) / (maxValue_ - minValue_);
}

void Slider::set_normalizedValue(float t) {
  set_value(minValue_ + (maxValue_ - minValue_) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::SetFromPointer(const PointerEventData& e) {
  if (!IsInteractable()) return;
  const Rect r = RectTransform::ScreenRect(gameObject());
  if (r.width <= 0) return;
  set_normalizedValue((e.position.x - r.x) / r.width);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  SetFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) { SetFromPointer(e); }

}  // namespace Engine
