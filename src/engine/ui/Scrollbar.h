#pragma once
#include <cstdint>
#include <memory>

#include "Selectable.h"
#include "engine/core/UIEvent.h"

namespace Engine {

class RectTransform;

// A bar with a handle: `size` is the handle's share of the bar, `value` (0..1) its
// place. Dragging the handle or pressing the bar moves it; the handle's anchors follow
// the value. Main thread only.
class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
 public:
  enum class Direction : int32_t { LeftToRight = 0, RightToLeft, BottomToTop, TopToBottom };
  Direction direction = Direction::LeftToRight;
  std::weak_ptr<RectTransform> handleRect;
  int32_t numberOfSteps = 0;  // 0 or 1: continuous
  UIEvent<float> onValueChanged;

  float value() const { return value_; }
  void set_value(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float size() const { return size_; }
  void set_size(float v);

  void OnPointerDown(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;

 private:
  void Set(float v, bool notify);
  void UpdateHandle();
  int Axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }
  bool Reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
  void SetFromPointer(const PointerEventData& e);
  float value_ = 0;
  float size_ = 0.2f;
  float grabOffset_ = 0;  // where in the handle the drag took it, in screen pixels along the axis
};

}  // namespace Engine
