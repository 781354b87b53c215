#pragma once
#include "engine/core/Component.h"
#include "engine/ui/EventInterfaces.h"

// Passes pointer presses, releases and clicks on to the UI object underneath: each
// enabled event logs its debug line and is delivered to the first object under the
// pointer, topmost first, that is not the one the event hit (a click as a submit, then
// a click). Main thread only.
class UIEventThrough : public Engine::Component,
                       public Engine::IPointerDownHandler,
                       public Engine::IPointerUpHandler,
                       public Engine::IPointerClickHandler {
 public:
  bool bPointerDown = true;
  bool bPointerUp = true;
  bool bPointerClick = true;

  void OnPointerDown(Engine::PointerEventData& e) override;
  void OnPointerUp(Engine::PointerEventData& e) override;
  void OnPointerClick(Engine::PointerEventData& e) override;

 private:
  template <class H, class E>
  void PassOn(Engine::PointerEventData& e, void (H::*fn)(E&));
};
