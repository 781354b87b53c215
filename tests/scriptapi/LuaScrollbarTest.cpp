// Engine.Scrollbar from Lua, and what a raising Lua listener does to the frame.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "UITestScene.h"
#include "engine/ui/Scrollbar.h"
#include "scriptapi/ScriptApi.h"

namespace {

struct LuaScrollbarTest : QuonTest::LuaFixture {
  UITest::Scene scene;
  void SetUp() override { QuonCore::Api::RegisterAll(env); }
};

TEST_F(LuaScrollbarTest, ARaisingListenerIsLoggedWithItsStackAndTheRestGoesOn) {
  auto object = scene.Add("Bar", 0, 0, 20, 200);
  auto bar = object->AddComponent<Engine::Scrollbar>();
  Run(R"(
    seen = {}
    local bar = Engine.GameObject.Find("Canvas/Bar"):GetComponent("Scrollbar")
    local function fail(v) error("listener failed at " .. v) end
    bar:AddValueListener(fail)
    bar:AddValueListener(function(v) seen[#seen + 1] = v end)
  )");
  // As a drag would: the engine changes the value during a frame.
  bar->set_value(0.5f);
  scene.player.Step(1.0f / 30);
  const auto failed = Logged(Engine::LogType::Error, "listener failed at 0.5");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->stack.find("stack traceback:"), std::string::npos);
  EXPECT_NE(failed->stack.find("in function <test:"), std::string::npos) << failed->stack;
  // The next listener ran, and later changes still reach the scripts.
  bar->set_value(0.75f);
  scene.player.Step(1.0f / 30);
  EXPECT_EQ(Eval<bool>("#seen == 2 and seen[1] == 0.5 and seen[2] == 0.75"), true);
  EXPECT_EQ(Eval<double>("Engine.GameObject.Find('Canvas/Bar'):GetComponent('Scrollbar').value"), 0.75);
}

}  // namespace
