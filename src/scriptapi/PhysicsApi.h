#pragma once
#include <cstdint>

#include "engine/core/Vector.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"

namespace QuonCore::Api {

// Ray casts for the scripts over the scene's 3D colliders. The trigger-interaction
// argument is taken but not used: whether triggers are hit is the engine's global
// setting (Engine::Physics::queriesHitTriggers). `hit` is the nearest hit, reset when
// nothing is hit. Main thread.
class PhysicsApi {
 public:
  static bool Raycast(const Engine::Ray& ray, Engine::RaycastHit& hit, float maxDistance, int32_t layerMask,
                      Engine::QueryTriggerInteraction queryTriggerInteraction);
  static bool Raycast(const Engine::Vector3& origin, const Engine::Vector3& direction, Engine::RaycastHit& hit,
                      float maxDistance, int32_t layerMask, Engine::QueryTriggerInteraction queryTriggerInteraction);
};

}  // namespace QuonCore::Api
