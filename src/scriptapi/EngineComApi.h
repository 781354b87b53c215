#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"

namespace Engine {
class Texture2D;
}

namespace QuonCore::Api {

// Engine helpers for the scripts: a ray cast with the engine's defaults and image
// decoding into a texture. Main thread.
class EngineComApi {
 public:
  // The nearest hit within maxDistance on the default ray-cast layers, triggers as the
  // engine's global setting says; `hit` is reset when nothing is hit.
  static bool Physics_Raycast_1(const Engine::Ray& ray, Engine::RaycastHit& hit, float maxDistance);
  // Decodes PNG or JPEG bytes into `texture` (Texture2D::LoadImage); `mark` lets the
  // texture drop its pixel copy afterwards. False for none, a destroyed texture or
  // bytes that do not decode.
  static bool ImageConversion(const std::shared_ptr<Engine::Texture2D>& texture, std::span<const uint8_t> data,
                              bool mark);
};

}  // namespace QuonCore::Api
