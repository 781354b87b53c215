#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"

namespace QuonCore::UI {

// Idle instances of UI object templates, kept under a hidden, inactive scene object
// "UIPrefabPool". Idle lists hold instances weakly: one the engine destroyed is
// dropped when met. Main thread only.
class UIPrefabPool {
 public:
  static void Init();
  // Destroys the hidden root and with it every idle instance.
  static void Release();
  static bool inited();
  // Registers the template under `prefabName` unless one is; `poolSize` is a capacity
  // hint, not a limit.
  static void CreatePool(const std::shared_ptr<Engine::ObjectTemplate>& prefab, const std::string& prefabName,
                         int32_t poolSize);
  // An idle live instance (the last recycled first) or a new one; none before Init, for
  // a name without a pool, or without a template. Parent and active state are left as
  // they are.
  static std::shared_ptr<Engine::GameObject> GetObject(const std::string& prefabName);
  // Moves the instance under the hidden root (local placement kept). The same instance
  // recycled twice is listed twice.
  static void RecycleObject(const std::string& prefabName, const std::shared_ptr<Engine::GameObject>& go);
  static Engine::Transform* poolRootTrans();
  // Idle entries listed under the name, destroyed ones included.
  static size_t IdleCount(const std::string& prefabName);
};

}  // namespace QuonCore::UI
