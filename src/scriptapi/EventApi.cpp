#include "EventApi.h"

#include "engine/core/GameObject.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"

namespace QuonCore::Api {

void EventApi::ExcuteClickEventThrough(Engine::PointerEventData& eventData) {
  Engine::EventSystem* system = eventData.eventSystem ? eventData.eventSystem : Engine::EventSystem::current();
  if (!system) return;
  const Engine::GameObject* current = eventData.pointerCurrentRaycast.gameObject();
  for (const auto& hit : system->RaycastAll(eventData.position)) {
    Engine::GameObject* o = hit.gameObject();
    if (!o || o == current) continue;
    Engine::ExecuteEvents::ExecuteHierarchy<Engine::IPointerClickHandler>(
        o, eventData, &Engine::IPointerClickHandler::OnPointerClick);
    // Returns whether or not the parent chain held a handler, so at most one object is tried.
    return;
  }
}

}  // namespace QuonCore::Api
