// A model's authored animation list read from Lua.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "animation/AnimInfoSet.h"
#include "scriptapi/ScriptApi.h"

namespace {

using Game::Animation::AnimInfo;
using Game::Animation::AnimInfoSet;

// Publishes a set of two animations as the Lua global "set". The fractions in attack, such as
// 0.625, are exact in binary, so their formatted text is predictable.
struct LuaAnimInfoTest : QuonTest::LuaFixture {
  std::shared_ptr<AnimInfoSet> set = std::make_shared<AnimInfoSet>();
  void SetUp() override {
    QuonCore::Api::RegisterAll(env);
    AnimInfo attack;
    attack.name = "attack";
    attack.path = "Model/Anim/attack.anim";
    attack.length = 1.5f;
    attack.castPoint = 0.625f;
    attack.forceLength = 1.25f;
    attack.priority = 3;
    attack.stopAtEnd = true;
    AnimInfo idle;
    idle.name = "idle";
    idle.loop = true;
    set->animations = {attack, idle};
    // Push leaves the value on the Lua stack and lua_setglobal takes it off. The fixture keeps its
    // own pointer to the set for checks from C++.
    QuonLua::Push(env.state(), set);
    lua_setglobal(env.state(), "set");
  }
};

TEST_F(LuaAnimInfoTest, ScriptsReadEveryAuthoredFieldButChangeNone) {
  // Lua counts the list from 1, so animations[1] is attack here but idle in C++.
  Run(R"(
    local a = set:GetAnimInfo("attack")
    result = string.format("%s %s %s %s %.3f %.3f %.2f %d %s", a.name, a.path, tostring(a.loop), tostring(a.stopAtEnd),
                           a.castPoint, a.length, a.forceLength, a.priority, tostring(a.preload))
    names = set.animations[1].name .. "," .. set.animations[2].name .. "," .. #set.animations
  )");
  EXPECT_EQ(Eval<std::string>("result"), "attack Model/Anim/attack.anim false true 0.625 1.500 1.25 3 false");
  EXPECT_EQ(Eval<std::string>("names"), "attack,idle,2");
  EXPECT_EQ(Eval<bool>("set:GetAnimInfo('run') == nil"), true);
  EXPECT_NE(
      ErrorOf("set:GetAnimInfo('idle').loop = false").find("property 'loop' of Game.Animation.AnimInfo is read-only"),
      std::string::npos);
  // The refused assignment must also have left the value untouched.
  EXPECT_TRUE(set->animations[1].loop);
}

}  // namespace
