#pragma once
#include <cstdint>
#include <memory>

#include "EventInterfaces.h"
#include "engine/core/Component.h"
#include "engine/core/UIEvent.h"

namespace Engine {

class RectTransform;
class Scrollbar;

// A view onto a larger content: dragging moves the content with the pointer, a scroll
// moves it by the scroll delta times scrollSensitivity (a positive y moves it up,
// toward the later rows of a list); it stays within the view's bounds (Clamped), is
// pulled back after a release (Elastic), or goes anywhere (Unrestricted), and with
// inertia it glides on after a drag. The content is a direct child of the viewport
// (or of this object without one). Main thread only.
class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  enum class MovementType : int32_t { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  std::weak_ptr<RectTransform> content;
  std::weak_ptr<RectTransform> viewport;
  std::weak_ptr<Scrollbar> horizontalScrollbar;
  std::weak_ptr<Scrollbar> verticalScrollbar;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;  // of the velocity left after one second
  float scrollSensitivity = 1;
  UIEvent<Vector2> onValueChanged;  // the normalized position

  // 0 at the left / bottom end of the content, 1 at the right / top; 0 when the
  // content fits the view.
  Vector2 normalizedPosition() const;
  void set_normalizedPosition(Vector2 value);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void set_horizontalNormalizedPosition(float v) { SetNormalized(0, v); }
  void set_verticalNormalizedPosition(float v) { SetNormalized(1, v); }
  Vector2 velocity() const { return velocity_; }
  void StopMovement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

 protected:
  void Start() override;
  void LateUpdate() override;
  // Runs after every move of the content.
  virtual void OnContentMoved() {}

  RectTransform* Content() const;
  RectTransform* View() const;
  // Content and view rectangles in the view's local space.
  Rect ContentBounds() const;
  Rect ViewBounds() const;
  // How far the content must move to be back within the view after moving by `delta`.
  Vector2 CalculateOffset(Vector2 delta) const;
  void SetContentAnchoredPosition(Vector2 position);

 private:
  void SetNormalized(int axis, float value);
  void UpdateScrollbars();
  void Notify();
  Vector2 pointerStart_, contentStart_, prevPosition_, velocity_;
  bool dragging_ = false;
  bool scrollbarsHooked_ = false;
};

}  // namespace Engine
