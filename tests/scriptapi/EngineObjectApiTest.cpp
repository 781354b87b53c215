// QuonCore.Api.EngineObjectApi.IsNull and QuonCore.Api.EventApi.ExcuteClickEventThrough
// from Lua, on a real UI scene.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "UITestScene.h"
#include "scriptapi/ScriptApi.h"

namespace {

struct EngineObjectApiTest : QuonTest::LuaFixture {
  UITest::Scene scene;
  void SetUp() override { QuonCore::Api::RegisterAll(env); }
  template <class T>
  void Global(const char* name, std::shared_ptr<T> value) {
    // Lua receives a shared pointer, so script and test work on the same object.
    QuonLua::Push(env.state(), std::move(value));
    lua_setglobal(env.state(), name);
  }
};

TEST_F(EngineObjectApiTest, IsNullForNoneAndDestroyedObjectsOnly) {
  Global("live", Engine::GameObject::Create("Live"));
  auto doomed = Engine::GameObject::Create("Doomed");
  Global("doomed", doomed);
  Engine::GameObject::Destroy(doomed.get());
  // Runs one frame, so that the check sees the object after its destruction has been carried
  // through.
  scene.player.Step(1.0f / 30);
  Run(R"(
    local N = QuonCore.Api.EngineObjectApi.IsNull
    result = tostring(N(nil)) .. tostring(N(live)) .. tostring(N(doomed)) .. tostring(N({})) .. tostring(N(3))
  )");
  // In order: nil, live, destroyed, a table, a number. Values that are not engine objects count as
  // not null.
  EXPECT_EQ(Eval<std::string>("result").value_or(""), "truefalsetruefalsefalse");
}

TEST_F(EngineObjectApiTest, ClickPassesToTheFirstObjectBelowTheCurrentOne) {
  std::vector<std::string> log;
  auto panel = scene.Add("Panel", 100, 100, 200, 200);
  panel->AddComponent<UITest::Recorder>(&log);
  auto icon = scene.Add("Icon", 0, 0, 200, 200, panel.get());  // no handler: its parent takes the click
  auto overlay = scene.Add("Overlay", 0, 0, 1280, 720);
  overlay->AddComponent<UITest::Recorder>(&log);
  // Confirms the front-to-back order that the click below depends on.
  ASSERT_EQ(scene.HitNames({150, 150}), (std::vector<std::string>{"Overlay", "Icon", "Panel"}));

  auto e = std::make_shared<Engine::PointerEventData>(scene.events);
  e->position = {150, 150};
  // The front hit is Overlay, so the search has to start behind it, at Icon.
  e->pointerCurrentRaycast = scene.events->RaycastAll(e->position).front();
  Global("ev", e);
  Run("QuonCore.Api.EventApi.ExcuteClickEventThrough(ev)");
  // Overlay records clicks too, so a single entry proves that the current object was skipped.
  EXPECT_EQ(log, (std::vector<std::string>{"Panel:click"}));
  // Nothing below the current object: nothing runs.
  log.clear();
  // Only Overlay covers this point. The change reaches Lua because ev is the same event object; a
  // stale copy would click Panel again.
  e->position = {1000, 600};
  e->pointerCurrentRaycast = scene.events->RaycastAll(e->position).front();
  Run("QuonCore.Api.EventApi.ExcuteClickEventThrough(ev)");
  EXPECT_TRUE(log.empty());
}

}  // namespace
