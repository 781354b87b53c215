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
  QuonLua::LuaClass<AnimInfo>(env, "Game.Animation.AnimInfo")
      .Property("name", [](const AnimInfo& a) { return a.name; })
      .Property("path", [](const AnimInfo& a) { return a.path; })
      .Property("loop", [](const AnimInfo& a) { return a.loop; })
      .Property("stopAtEnd", [](const AnimInfo& a) { return a.stopAtEnd; })
      .Property("preload", [](const AnimInfo& a) { return a.preload; })
      .Property("length", [](const AnimInfo& a) { return a.length; })
      .Property("castPoint", [](const AnimInfo& a) { return a.castPoint; })
      .Property("forceLength", [](const AnimInfo& a) { return a.forceLength; })
      .Property("priority", [](const AnimInfo& a) { return a.priority; });
  QuonLua::LuaClass<AnimInfoSet>(env, "Game.Animation.AnimInfoSet")
      // The entries in list order.
      .Property("animations", [](const AnimInfoSet& s) { return s.animations; })
      // The entry of that name; nil when there is none.
      .Method("GetAnimInfo", [](const AnimInfoSet& s, const std::string& name) -> std::optional<AnimInfo> {
        for (const AnimInfo& a : s.animations) {
          if (a.name == name) return a;
        }
        return std::nullopt;
      });
}

}  // namespace QuonCore::Api
