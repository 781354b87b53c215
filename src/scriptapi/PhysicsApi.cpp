/*
 * Casts rays for the scripts: the overload with origin and direction builds a Ray and forwards to
 * the other, which splits the engine's optional result into a bool and an out parameter.
 */
#include "PhysicsApi.h"

namespace QuonCore::Api {

bool PhysicsApi::Raycast(const Engine::Ray& ray, Engine::RaycastHit& hit, float maxDistance, int32_t layerMask,
                         Engine::QueryTriggerInteraction /*queryTriggerInteraction*/) {
  auto found = Engine::Physics::Raycast(ray, maxDistance, layerMask, Engine::QueryTriggerInteraction::UseGlobal);
  // A miss overwrites hit, so a variable reused between casts keeps no earlier result.
  hit = found.value_or(Engine::RaycastHit{});
  return found.has_value();
}

bool PhysicsApi::Raycast(const Engine::Vector3& origin, const Engine::Vector3& direction, Engine::RaycastHit& hit,
                         float maxDistance, int32_t layerMask,
                         Engine::QueryTriggerInteraction queryTriggerInteraction) {
  return Raycast(Engine::Ray{origin, direction}, hit, maxDistance, layerMask, queryTriggerInteraction);
}

}  // namespace QuonCore::Api
