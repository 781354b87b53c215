#pragma once
#include <memory>
#include <string>
#include <vector>

#include "EventData.h"
#include "engine/core/GameObject.h"

namespace Engine {

// What a component implements to receive UI events from the event system. Handlers
// run on the main thread, only while their component is active and enabled.
class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDropHandler {
 public:
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& e) = 0;
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};
class IUpdateSelectedHandler {
 public:
  virtual ~IUpdateSelectedHandler() = default;
  virtual void OnUpdateSelected(BaseEventData& e) = 0;
};
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect(BaseEventData& e) = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect(BaseEventData& e) = 0;
};
class IMoveHandler {
 public:
  virtual ~IMoveHandler() = default;
  virtual void OnMove(AxisEventData& e) = 0;
};
class ISubmitHandler {
 public:
  virtual ~ISubmitHandler() = default;
  virtual void OnSubmit(BaseEventData& e) = 0;
};
class ICancelHandler {
 public:
  virtual ~ICancelHandler() = default;
  virtual void OnCancel(BaseEventData& e) = 0;
};
// Typed text and editing keys for the selected object (an input field).
class ITextInputHandler {
 public:
  virtual ~ITextInputHandler() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  // A key by name ("Backspace", "Left", "Return"...); true when it was consumed, so
  // the event system does not also turn it into a move, submit or cancel.
  virtual bool OnKeyInput(const std::string& key) = 0;
};
// A component that refines whether a point on its object's graphic counts as a hit.
class ICanvasRaycastFilter {
 public:
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPoint) const = 0;
};

// Delivers events to the handlers of an object.
class ExecuteEvents {
 public:
  // Calls `fn` on every active and enabled component of `target` implementing H, in
  // component order; true when there was at least one.
  template <class H, class E>
  static bool Execute(GameObject* target, E& data, void (H::*fn)(E&)) {
    if (Object::IsNull(target)) return false;
    std::vector<std::shared_ptr<Component>> receivers;
    for (const auto& c : target->components()) {
      if (c->template As<H>() && c->isActiveAndEnabled()) receivers.push_back(c);
    }
    for (const auto& c : receivers) {
      if (c->isActiveAndEnabled()) (c->template As<H>()->*fn)(data);
    }
    return !receivers.empty();
  }
  template <class H>
  static bool CanHandle(const GameObject* target) {
    if (Object::IsNull(target)) return false;
    for (const auto& c : target->components()) {
      if (c->template As<H>() && c->isActiveAndEnabled()) return true;
    }
    return false;
  }
  // The first object from `root` up its parents that handles H; none when none does.
  template <class H>
  static GameObject* GetEventHandler(GameObject* root) {
    for (GameObject* o = root; !Object::IsNull(o);) {
      if (CanHandle<H>(o)) return o;
      Transform* p = o->transform()->parent();
      o = p ? p->gameObject() : nullptr;
    }
    return nullptr;
  }
  // Delivers to the first handler up the parent chain; returns the object that took it.
  template <class H, class E>
  static GameObject* ExecuteHierarchy(GameObject* root, E& data, void (H::*fn)(E&)) {
    GameObject* handler = GetEventHandler<H>(root);
    if (!handler) return nullptr;
    auto keep = handler->shared_from_this();
    Execute<H>(handler, data, fn);
    return handler;
  }
};

}  // namespace Engine
