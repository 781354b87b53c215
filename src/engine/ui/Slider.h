#pragma once
#include <memory>

#include "Selectable.h"
#include "engine/core/UIEvent.h"

namespace Engine {

// A value between minValue and maxValue. Setting the value clamps it and, when it
// changed, tells onValueChanged. Main thread only.
// A press or a drag on it sets the value from the pointer's place along its
// rectangle (minimum at the left, maximum at the right).
class RectTransform;

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  bool wholeNumbers = false;
  UIEvent<float> onValueChanged;
  // The bar that shows the value: its horizontal anchors span 0..normalizedValue of the
  // slider's rectangle, following every change of the value.
  std::weak_ptr<RectTransform> fillRect;
  // The knob: its horizontal anchors stand at normalizedValue.
  std::weak_ptr<RectTransform> handleRect;

  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  float value() const { return value_; }
  // The value is clamped again into the new range (a reversed range is allowed: the
  // clamp uses the smaller bound as minimum).
  void set_minValue(float v);
  void set_maxValue(float v);
  void set_value(float v);
  void SetValueWithoutNotify(float v);
  // The value mapped to 0..1 over the range; 0 for an empty range.
  float normalizedValue() const;
  void set_normalizedValue(float t);
  // Puts the fill and the handle where the value says (done on every change; call after
  // setting them).
  void UpdateVisuals();

  void OnPointerDown(PointerEventData& e) override;
  // The fill's own fields are applied after the slider's when an instance is built, so
  // the fill is put in place again once the slider wakes.
  void OnEnable() override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }

 private:
  void SetFromPointer(const PointerEventData& e);
  float Clamp(float v) const;
  void Set(float v, bool notify);
  float minValue_ = 0;
  float maxValue_ = 1;
  float value_ = 0;
};

}  // namespace Engine
