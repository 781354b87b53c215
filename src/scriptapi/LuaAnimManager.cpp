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
  QuonLua::LuaClass<AnimationClip>(env, "Engine.AnimationClip", "An animation clip asset")
      .Property("name", [](const AnimationClip& c) { return c.name(); }, {"the clip's name"})
      .Property("length", [](const AnimationClip& c) { return c.length; }, {"seconds"})
      .Property("isLooping", [](const AnimationClip& c) { return c.isLooping; }, {"whether it is authored to loop"})
      .Property("frameRate", [](const AnimationClip& c) { return c.frameRate; }, {"frames per second"});
  QuonLua::LuaStaticClass(env, "Game.Animation.AnimManager", "The cache of loaded animation clips")
      .Function("Init", &AnimManager::Init, {"Makes the cache and registers the animation types; runs once"})
      .Function("Release", &AnimManager::Release, {"Empties the cache"})
      .Function("GetAnimClip", [](const std::string& path) { return AnimManager::GetAnimClip(path); },
                {"The cached clip", {{"path", "the clip's resource path"}}, "nil when not cached"})
      .Function(
          "LoadAnimClip",
          [](const std::string& path, QuonLua::LuaCallback<void(std::shared_ptr<AnimationClip>)> callback) {
            AnimManager::LoadAnimClip(path,
                                      [callback = std::move(callback)](const std::shared_ptr<AnimationClip>& clip) {
                                        if (callback) callback.Call(clip);
                                      });
          },
          {"The cached clip at once, or loads it and calls back when it arrives",
           {{"path", "the clip's resource path"}, {"callback", "gets nil when it could not be loaded", {}, {"clip"}}}});
}

}  // namespace QuonCore::Api
