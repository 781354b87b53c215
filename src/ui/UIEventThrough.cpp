#include "UIEventThrough.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"

namespace {
// Set while an event is being passed on: an object underneath that passes events on
// too would otherwise hand the same event back and forth without end.
bool g_passing = false;
}  // namespace

template <class H, class E>
void UIEventThrough::PassOn(Engine::PointerEventData& e, void (H::*fn)(E&)) {
  if (g_passing) return;
  Engine::EventSystem* system = e.eventSystem ? e.eventSystem : Engine::EventSystem::current();
  if (!system) return;
  const auto hits = system->RaycastAll(e.position);
  Engine::GameObject* current = e.pointerCurrentRaycast.gameObject();
  for (const auto& hit : hits) {
    Engine::GameObject* o = hit.gameObject();
    if (!o || o == current) continue;
    g_passing = true;
    Engine::ExecuteEvents::Execute<H, E>(o, e, fn);
    g_passing = false;
    return;
  }
}

void UIEventThrough::OnPointerDown(Engine::PointerEventData& e) {
  if (!bPointerDown) return;
  Engine::Log::Info("!11111111111111111");
  PassOn(e, &Engine::IPointerDownHandler::OnPointerDown);
}

void UIEventThrough::OnPointerUp(Engine::PointerEventData& e) {
  if (!bPointerUp) return;
  Engine::Log::Info("!222222222222222222");
  PassOn(e, &Engine::IPointerUpHandler::OnPointerUp);
}

void UIEventThrough::OnPointerClick(Engine::PointerEventData& e) {
  if (!bPointerClick) return;
  Engine::Log::Info("!33333333333333333");
  PassOn(e, &Engine::ISubmitHandler::OnSubmit);
  PassOn(e, &Engine::IPointerClickHandler::OnPointerClick);
}
