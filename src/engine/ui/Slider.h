#pragma once
#include "UIEvent.h"
#include "engine/Component.h"

namespace Engine {

// A value between minValue and maxValue. Setting the value clamps it and, when it
// changed, tells onValueChanged. Main thread only.
class Slider : public Component {
 public:
  bool interactable = true;
  bool wholeNumbers = false;
  UIEvent<float> onValueChanged;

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

 private:
  float Clamp(float v) const;
  void Set(float v, bool notify);
  float minValue_ = 0;
  float maxValue_ = 1;
  float value_ = 0;
};

}  // namespace Engine
