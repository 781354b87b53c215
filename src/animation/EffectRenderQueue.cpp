/*
 * Puts an effect's renderers on the sorting layer of the canvas above it, one order higher. Start
 * asks FindCanvas for that canvas, Collect then gathers the renderers of the whole subtree, and
 * each live one gets the canvas's values. The values are copied, so a later change of the canvas's
 * order does not reach the effect.
 */
#include "EffectRenderQueue.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"

namespace Game::UI {
namespace {

void Collect(Engine::GameObject& o, std::vector<std::weak_ptr<Engine::Renderer>>& out) {
  if (auto r = o.GetComponent<Engine::Renderer>()) out.push_back(r);
  Engine::Transform* t = o.transform();
  for (int i = 0; i < t->childCount(); ++i) Collect(*t->GetChild(i)->gameObject(), out);
}

}  // namespace

Engine::Canvas* EffectRenderQueue::FindCanvas(Engine::GameObject& from, double limitSeconds) {
  const double start = Engine::Time::realtimeSinceStartup();
  Engine::Canvas* found = nullptr;
  for (Engine::Transform* t = from.transform(); t; t = t->parent()) {
    if (Engine::Time::realtimeSinceStartup() - start > limitSeconds) {
      Engine::Log::Error("error => canot find canvas in parents but " + from.name() + "need it");
      return nullptr;
    }
    // The walk begins at the object itself, so its own canvas counts; below the top, a canvas
    // without overrideSorting is passed over.
    auto c = t->gameObject()->GetComponent<Engine::Canvas>();
    if (c && c->overrideSorting) return c.get();
    // At the top: the topmost object's canvas, or none.
    if (!t->parent()) found = c.get();
  }
  return found;
}

void EffectRenderQueue::Start() {
  Engine::Canvas* found = FindCanvas(*gameObject());
  if (!found) return;
  canvas = found->SharedAs<Engine::Canvas>();
  renderers.clear();
  Collect(*gameObject(), renderers);
  for (const auto& w : renderers) {
    if (auto r = w.lock()) {
      r->sortingLayerName = found->sortingLayerName;
      r->sortingOrder = found->sortingOrder + 1;
    }
  }
}

}  // namespace Game::UI
