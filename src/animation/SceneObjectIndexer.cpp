/*
 * Keeps scene objects weakly under numeric ids and finds them again by a linear scan.
 */
#include "SceneObjectIndexer.h"

SceneObjectIndex::SceneObjectIndex(int32_t id, Engine::GameObject* sceneObject) : id(id) {
  if (!Engine::Object::IsNull(sceneObject))
    this->sceneObject = std::static_pointer_cast<Engine::GameObject>(sceneObject->shared_from_this());
}

Engine::GameObject* SceneObjectIndexer::GetSceneObject(int32_t id) const {
  if (!indexes) return nullptr;
  for (const auto& entry : *indexes) {
    if (!entry || entry->id != id) continue;
    auto o = entry->sceneObject.lock();
    // A dead first match ends the search; later entries with the same id are not tried.
    return Engine::Object::IsNull(o) ? nullptr : o.get();
  }
  return nullptr;
}
