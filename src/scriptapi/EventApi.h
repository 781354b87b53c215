#pragma once

namespace Engine {
class PointerEventData;
}

namespace QuonCore::Api {

// Passes a click on an overlay to what lies below it. Main thread.
class EventApi {
 public:
  // Casts the pointer against every UI receiver; the first hit that is not the
  // pointer's current object gets the click up its parent chain, and the walk stops.
  static void ExcuteClickEventThrough(Engine::PointerEventData& eventData);
};

}  // namespace QuonCore::Api
