/*
 * Gives scripts a ray cast and an image decoder by forwarding to EngineComApi, with defaults
 * filled in for arguments left nil. The ray cast's C++ out parameter becomes a second return
 * value.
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
  QuonLua::LuaStaticClass(env, "QuonCore.Api.EngineComApi", "Engine helpers: a ray cast and image decoding")
      .Function("Physics_Raycast_1",
                [](const Engine::Ray& ray, std::optional<float> maxDistance) {
                  Engine::RaycastHit hit;
                  // An infinite distance stands for nil, so a ray without a limit takes the same
                  // path as a limited one.
                  const bool found = EngineComApi::Physics_Raycast_1(
                      ray, hit, maxDistance.value_or(std::numeric_limits<float>::infinity()));
                  // The flag goes along with the hit because hit is a default object when nothing
                  // was found.
                  return LuaRaycastResult(found, hit);
                },
                {"Casts a ray against the scene's colliders on the default layers",
                 {{"ray"}, {"maxDistance", "nil: no limit"}},
                 "whether something was hit, and the nearest hit (nil when none)"})
      .Function(
          "ImageConversion",
          [](std::shared_ptr<Engine::Texture2D> texture, std::vector<uint8_t> data, std::optional<bool> mark) {
            // Left out, mark is false, so the texture keeps its pixel copy.
            return EngineComApi::ImageConversion(texture, data, mark.value_or(false));
          },
          {"Decodes PNG or JPEG bytes into a texture as RGBA32",
           {{"texture"}, {"data", "the file's bytes"}, {"mark", "true lets the texture drop its pixel copy after"}},
           "false for no texture, a destroyed one, or bytes that do not decode"});
}

}  // namespace QuonCore::Api
