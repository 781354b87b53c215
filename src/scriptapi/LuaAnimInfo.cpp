#include "LuaAnimInfo.h"

#include <optional>
#include <string>
#include <vector>

#include "animation/AnimInfoSet.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaAnimInfo(QuonLua::LuaEnv& env) {
  using Game::Animation::AnimInfo;
  using Game::Animation::AnimInfoSet;
  // Copies: the list is authored content that every model of the template shares.
  QuonLua::LuaClass<AnimInfo>(env, "Game.Animation.AnimInfo", "One animation state of a model (a copy)")
      .Property("name", [](const AnimInfo& a) { return a.name; }, {"the state's name, unique in its list"})
      .Property("path", [](const AnimInfo& a) { return a.path; }, {"resource path of the clip"})
      .Property("loop", [](const AnimInfo& a) { return a.loop; }, {"whether it repeats"})
      .Property("stopAtEnd", [](const AnimInfo& a) { return a.stopAtEnd; },
                {"whether it holds its last pose at the end"})
      .Property("preload", [](const AnimInfo& a) { return a.preload; }, {"whether its clip loads with the model"})
      .Property("length", [](const AnimInfo& a) { return a.length; }, {"seconds"})
      .Property("castPoint", [](const AnimInfo& a) { return a.castPoint; }, {"a time for the scripts' own use"})
      .Property("forceLength", [](const AnimInfo& a) { return a.forceLength; },
                {"seconds before an equal or lower priority may interrupt it"})
      .Property("priority", [](const AnimInfo& a) { return a.priority; }, {"its priority against other requests"});
  QuonLua::LuaClass<AnimInfoSet>(env, "Game.Animation.AnimInfoSet")
      .Property("animations", [](const AnimInfoSet& s) { return s.animations; },
                {"copies of the states, in list order"})
      .Method("GetAnimInfo",
              [](const AnimInfoSet& s, const std::string& name) -> std::optional<AnimInfo> {
                for (const AnimInfo& a : s.animations) {
                  if (a.name == name) return a;
                }
                return std::nullopt;
              },
              {"A copy of the state of that name", {{"name"}}, "nil when there is none"});
}

}  // namespace QuonCore::Api
