/*
 * Relays engine UI events to one callback per component, as a code plus the event data. Each
 * concrete handler overrides the engine's event interfaces and hands a fixed code to Forward,
 * directly or through Filtered, which adds the address of eventId as the mask. Forward returns
 * early when there is no callback or the mask lacks the code's bit, and it logs a std::exception
 * thrown by the callback instead of letting it reach the engine's event dispatch.
 */
#pragma once
#include <cstdint>
#include <functional>

#include "EventId.h"
#include "engine/core/Component.h"
#include "engine/ui/EventInterfaces.h"

namespace QuonCore::UI {

// The input-event forwarders of the Lua UI: each turns the engine's UI events on its
// object into calls of `action(code, eventData)` (codes from EventId). The filtering
// ones forward a code only when `eventId` (0 at first: nothing) has its bit. The
// callback is dropped when the component is destroyed. Main thread only.
class UIEventHandler : public Engine::Component {
 public:
  using Action = std::function<void(int32_t code, Engine::BaseEventData& eventData)>;
  // Empty until it is set; meanwhile events are dropped without a log entry.
  Action action;
  void SetCallback(Action callback) { action = std::move(callback); }

 protected:
  // A handler that filters passes `mask`; the others pass none (always forwarded).
  void Forward(int32_t code, Engine::BaseEventData& data, const int32_t* mask = nullptr);
  // Releases what the callback captured even if something still holds a reference to this
  // component.
  void OnDestroy() override { action = nullptr; }
};

class FilteringHandler : public UIEventHandler {
 public:
  // Holds the wanted codes ORed together: 5 lets a PointerHandler pass enter (1) and down (4),
  // while up is dropped because 8 & 5 is 0.
  int32_t eventId = 0;
  void SetListenEvent(int32_t mask) { eventId = mask; }

 protected:
  // Passes an address even when eventId is 0, so 0 blocks every code; a null mask would mean no
  // filtering.
  void Filtered(int32_t code, Engine::BaseEventData& data) { Forward(code, data, &eventId); }
};

class PointerHandler : public FilteringHandler,
                       public Engine::IPointerEnterHandler,
                       public Engine::IPointerExitHandler,
                       public Engine::IPointerDownHandler,
                       public Engine::IPointerUpHandler,
                       public Engine::IPointerClickHandler {
 public:
  void OnPointerEnter(Engine::PointerEventData& e) override { Filtered(EventId::POINTER_ENTER, e); }
  void OnPointerExit(Engine::PointerEventData& e) override { Filtered(EventId::POINTER_EXIT, e); }
  void OnPointerDown(Engine::PointerEventData& e) override { Filtered(EventId::POINTER_DOWN, e); }
  void OnPointerUp(Engine::PointerEventData& e) override { Filtered(EventId::POINTER_UP, e); }
  void OnPointerClick(Engine::PointerEventData& e) override { Filtered(EventId::POINTER_CLICK, e); }
};

// Its codes reuse the bit values of the pointer group, so a callback shared with a PointerHandler
// cannot tell DRAG_INIT from POINTER_ENTER by code: both are 1.
class DragHandler : public FilteringHandler,
                    public Engine::IInitializePotentialDragHandler,
                    public Engine::IBeginDragHandler,
                    public Engine::IDragHandler,
                    public Engine::IEndDragHandler,
                    public Engine::IDropHandler {
 public:
  void OnInitializePotentialDrag(Engine::PointerEventData& e) override { Filtered(EventId::DRAG_INIT, e); }
  void OnBeginDrag(Engine::PointerEventData& e) override { Filtered(EventId::DRAG_BEGIN, e); }
  void OnDrag(Engine::PointerEventData& e) override { Filtered(EventId::DRAG, e); }
  void OnEndDrag(Engine::PointerEventData& e) override { Filtered(EventId::DRAG_END, e); }
  void OnDrop(Engine::PointerEventData& e) override { Filtered(EventId::DROP, e); }
};

class SelectHandler : public FilteringHandler,
                      public Engine::IUpdateSelectedHandler,
                      public Engine::ISelectHandler,
                      public Engine::IDeselectHandler {
 public:
  void OnUpdateSelected(Engine::BaseEventData& e) override { Filtered(EventId::SELECT_UPDATE, e); }
  void OnSelect(Engine::BaseEventData& e) override { Filtered(EventId::SELECT, e); }
  void OnDeselect(Engine::BaseEventData& e) override { Filtered(EventId::DESELECT, e); }
};

// Calls Forward without a mask because SCROLL is a plain number: 21 is 16 + 4 + 1 and would match
// three different bits.
class ScrollHandler : public UIEventHandler, public Engine::IScrollHandler {
 public:
  void OnScroll(Engine::PointerEventData& e) override { Forward(EventId::SCROLL, e); }
};

class MoveHandler : public UIEventHandler, public Engine::IMoveHandler {
 public:
  void OnMove(Engine::AxisEventData& e) override { Forward(EventId::MOVE, e); }
};

class SubmitHandler : public UIEventHandler, public Engine::ISubmitHandler {
 public:
  void OnSubmit(Engine::BaseEventData& e) override { Forward(EventId::SUBMIT, e); }
};

class CancelHandler : public UIEventHandler, public Engine::ICancelHandler {
 public:
  void OnCancel(Engine::BaseEventData& e) override { Forward(EventId::CANCEL, e); }
};

}  // namespace QuonCore::UI
