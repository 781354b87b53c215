/*
 * Binds a ray cast and an image decoder to Lua, filling in defaults for optional arguments and
 * turning the ray cast's out-parameter into return values.
 */
#include "LuaEngineComApi.h"

#include <limits>
#include <optional>
#include <vector>

#include "EngineComApi.h"
#include "LuaPhysicsApi.h"
#include "engine/assets/Texture2D.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaEngineComApi(QuonLua::LuaEnv& env) {
  QuonLua::LuaStaticClass(env, "QuonCore.Api.EngineComApi")
      // Physics_Raycast_1(ray, [maxDistance]) -> hit, hitInfo
      .Function("Physics_Raycast_1",
                [](const Engine::Ray& ray, std::optional<float> maxDistance) {
                  Engine::RaycastHit hit;
                  // A missing maxDistance becomes infinity, so the ray is unbounded; a given 0 is
                  // passed on as 0 and is not treated as missing.
                  const bool found = EngineComApi::Physics_Raycast_1(
                      ray, hit, maxDistance.value_or(std::numeric_limits<float>::infinity()));
                  return LuaRaycastResult(found, hit);
                })
      // ImageConversion(texture, bytes, mark) -> whether the PNG or JPEG bytes decoded
      .Function("ImageConversion",
                [](std::shared_ptr<Engine::Texture2D> texture, std::vector<uint8_t> data, std::optional<bool> mark) {
                  // A missing mark counts as false.
                  return EngineComApi::ImageConversion(texture, data, mark.value_or(false));
                });
}

}  // namespace QuonCore::Api
