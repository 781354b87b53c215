#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Vector.h"

namespace Engine {

class EventSystem;
class Graphic;

// One UI object under a screen point, as the raycast reports it. The object is held
// weakly: a handler may destroy it while the event is being delivered.
struct RaycastResult {
  std::weak_ptr<GameObject> object;
  Graphic* graphic = nullptr;  // valid while `object` lives
  int32_t sortingOrder = 0;    // of the canvas that draws it
  int32_t depth = 0;           // drawing index within the raycast (later is on top)
  Vector2 screenPosition;

  GameObject* gameObject() const;
  bool isValid() const { return gameObject() != nullptr; }
};

// What every UI event carries. `used` lets a handler mark the event consumed.
class BaseEventData {
 public:
  explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
  virtual ~BaseEventData() = default;
  EventSystem* eventSystem;
  bool used = false;
  void Use() { used = true; }
  void Reset() { used = false; }
  // The event system's selected object; none without one.
  GameObject* selectedObject() const;
};

enum class MoveDirection : int32_t { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

// A navigation event (arrow keys).
class AxisEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;
  Vector2 moveVector;
  MoveDirection moveDir = MoveDirection::None;
};

// The state of one pointer (a finger or the mouse) as the event system tracks it. The
// object fields are weak: none once the object is destroyed.
class PointerEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  int32_t pointerId = 0;
  Vector2 position;       // screen pixels, origin bottom left
  Vector2 delta;          // since the previous event of this pointer
  Vector2 pressPosition;  // where the current press began
  Vector2 scrollDelta;
  double clickTime = 0;  // unscaled time of the last click
  int32_t clickCount = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  GameObject* pointerEnter() const { return Live(pointerEnter_); }
  GameObject* pointerPress() const { return Live(pointerPress_); }
  GameObject* rawPointerPress() const { return Live(rawPointerPress_); }
  GameObject* pointerDrag() const { return Live(pointerDrag_); }
  GameObject* lastPress() const { return Live(lastPress_); }
  void set_pointerEnter(GameObject* o) { pointerEnter_ = Weak(o); }
  void set_pointerPress(GameObject* o);  // remembers the previous press as lastPress
  void set_rawPointerPress(GameObject* o) { rawPointerPress_ = Weak(o); }
  void set_pointerDrag(GameObject* o) { pointerDrag_ = Weak(o); }
  // The objects the pointer is over, from the one entered up to the root.
  std::vector<std::weak_ptr<GameObject>> hovered;
  bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }

  static std::weak_ptr<GameObject> Weak(GameObject* o);
  static GameObject* Live(const std::weak_ptr<GameObject>& w);

 private:
  std::weak_ptr<GameObject> pointerEnter_, pointerPress_, rawPointerPress_, pointerDrag_, lastPress_;
};

}  // namespace Engine
