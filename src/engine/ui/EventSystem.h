#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EventData.h"
#include "engine/core/Component.h"

namespace Engine {

// The UI event system: it raycasts screen points against the UI, tracks pointers and
// the selected object, and delivers pointer, drag, select, scroll, move, submit and
// cancel events to the handlers (EventInterfaces.h). Input arrives by injection: tests
// and the input-script player call the pointer and key operations directly; each call
// is processed at once. Every frame it sends update-selected to the selected object.
// One per scene object "EventSystem"; main thread only.
class EventSystem : public Component {
 public:
  // The enabled event system most recently woken; none when there is none.
  static EventSystem* current();
  // current(), or a new one on a new scene object "EventSystem".
  static EventSystem* Ensure();

  int32_t pixelDragThreshold = 10;

  // Every UI object under `screen`, the one drawn on top first: graphics that are
  // raycast targets, active, inside their rectangle, inside every mask above them,
  // not below a canvas group that blocks raycasts, and accepted by their own and their
  // object's hit filters.
  std::vector<RaycastResult> RaycastAll(Vector2 screen) const;
  void RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const { out = RaycastAll(e.position); }

  // Pointer injection (screen pixels, origin bottom left). A pointer behaves as a
  // touch: pressing enters what is under it, releasing exits.
  void PointerDown(Vector2 screen, int32_t pointerId = 0);
  void PointerMove(Vector2 screen, int32_t pointerId = 0);
  void PointerUp(Vector2 screen, int32_t pointerId = 0);
  // Down and up at one point.
  void Tap(Vector2 screen, int32_t pointerId = 0);
  // Down at `from`, `steps` moves to `to`, up there.
  void Drag(Vector2 from, Vector2 to, int32_t steps = 10, int32_t pointerId = 0);
  void Scroll(Vector2 screen, Vector2 delta);
  // A key by name: "Up", "Down", "Left", "Right" move; "Return" (or "Enter") submits;
  // "Escape" cancels; the selected object's text handler sees every key first.
  void Key(const std::string& name);
  // Text typed into the selected object.
  void Text(const std::string& utf8);

  GameObject* currentSelectedGameObject() const { return PointerEventData::Live(selected_); }
  void SetSelectedGameObject(GameObject* object);
  // Whether any pointer is over a UI object.
  bool IsPointerOverGameObject(int32_t pointerId = -1) const;
  // The tracked state of a pointer; none before its first event.
  const PointerEventData* pointer(int32_t pointerId) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  PointerEventData& PointerData(int32_t id);
  void UpdateHover(PointerEventData& e, GameObject* newEnter);
  void Raycast(PointerEventData& e);
  void ReleasePointer(PointerEventData& e);

  std::map<int32_t, std::unique_ptr<PointerEventData>> pointers_;
  std::weak_ptr<GameObject> selected_;
  bool selecting_ = false;
};

}  // namespace Engine
