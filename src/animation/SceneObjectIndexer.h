#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

struct SceneObjectIndex {
  SceneObjectIndex(int32_t id, Engine::GameObject* sceneObject);
  int32_t id = 0;
  std::weak_ptr<Engine::GameObject> sceneObject;
};

// Numbered scene objects of a template. `indexes` may be absent (none) and its
// entries may be empty. Main thread only.
class SceneObjectIndexer : public Engine::Component {
 public:
  std::optional<std::vector<std::shared_ptr<SceneObjectIndex>>> indexes;

  // The scene object of the first non-empty entry with that id; none otherwise.
  Engine::GameObject* GetSceneObject(int32_t id) const;
};
