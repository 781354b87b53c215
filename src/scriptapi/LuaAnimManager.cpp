/*
 * Binds animation clips and their manager to Lua. AnimationClip becomes a class whose properties
 * have getters only, and AnimManager a static table that forwards to the C++ statics. A script
 * takes a clip from the return value of GetAnimClip or receives it in the callback it gives to
 * LoadAnimClip.
 */
#include "LuaAnimManager.h"

#include <memory>
#include <string>

#include "animation/AnimManager.h"
#include "engine/assets/AnimationClip.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaAnimManager(QuonLua::LuaEnv& env) {
  using Engine::AnimationClip;
  using Game::Animation::AnimManager;
  QuonLua::LuaClass<AnimationClip>(env, "Engine.AnimationClip")
      .Property("name", [](const AnimationClip& c) { return c.name(); })
      .Property("length", [](const AnimationClip& c) { return c.length; })
      .Property("isLooping", [](const AnimationClip& c) { return c.isLooping; })
      .Property("frameRate", [](const AnimationClip& c) { return c.frameRate; });
  QuonLua::LuaStaticClass(env, "Game.Animation.AnimManager")
      .Function("Init", &AnimManager::Init)
      .Function("Release", &AnimManager::Release)
      .Function("GetAnimClip", [](const std::string& path) { return AnimManager::GetAnimClip(path); })
      // The callback gets the clip, or nil when it could not be loaded.
      .Function("LoadAnimClip", [](const std::string& path,
                                   QuonLua::LuaCallback<void(std::shared_ptr<AnimationClip>)> callback) {
        // Moved into the closure because the load may finish after this binding has returned, when
        // the parameter itself is gone.
        AnimManager::LoadAnimClip(path, [callback = std::move(callback)](const std::shared_ptr<AnimationClip>& clip) {
          // The callback may be empty; the load is still requested, but nobody is told the result.
          if (callback) callback.Call(clip);
        });
      });
}

}  // namespace QuonCore::Api
