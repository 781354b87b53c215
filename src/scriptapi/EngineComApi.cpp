/*
 * Adapts engine calls for scripts, turning an optional hit into a flag plus an output.
 */
#include "EngineComApi.h"

#include "engine/assets/Texture2D.h"

namespace QuonCore::Api {

bool EngineComApi::Physics_Raycast_1(const Engine::Ray& ray, Engine::RaycastHit& hit, float maxDistance) {
  auto found = Engine::Physics::Raycast(ray, maxDistance);
  // Assigned on a miss too, so a reused struct cannot keep the previous hit.
  hit = found.value_or(Engine::RaycastHit{});
  return found.has_value();
}

bool EngineComApi::ImageConversion(const std::shared_ptr<Engine::Texture2D>& texture, std::span<const uint8_t> data,
                                   bool mark) {
  if (Engine::Object::IsNull(texture)) return false;
  return texture->LoadImage(data, mark);
}

}  // namespace QuonCore::Api
