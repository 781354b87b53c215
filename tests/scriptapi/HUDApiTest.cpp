// QuonCore.Api.HUDApi from Lua: Create reuses an existing cache and ignores the template.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "UITestScene.h"
#include "animation/HUDMgr.h"
#include "engine/assets/ObjectTemplate.h"
#include "scriptapi/ScriptApi.h"

namespace {

// Builds a template with nothing but a RectTransform; its name shows later which template an
// element came from.
std::shared_ptr<Engine::ObjectTemplate> Tag(const char* name) {
  using V = Engine::SerializedValue;
  return Engine::ObjectTemplate::FromFields(
      name, V::MakeObject({{"components", V::MakeArray({V::MakeObject({{"$type", V::String("RectTransform")}})})}}));
}

struct HUDApiTest : QuonTest::LuaFixture {
  UITest::Scene scene;
  void SetUp() override {
    // The manager is a singleton, so it is emptied before and after each test to keep caches from
    // leaking between them.
    HUDMgr::Instance().Release();
    QuonCore::Api::RegisterAll(env);
    QuonLua::Push(env.state(), Tag("First"));
    lua_setglobal(env.state(), "first");
    QuonLua::Push(env.state(), Tag("Second"));
    lua_setglobal(env.state(), "second");
  }
  void TearDown() override {
    // The Lua side goes first, while the elements its globals refer to still exist.
    QuonTest::LuaFixture::TearDown();
    HUDMgr::Instance().Release();
  }
};

TEST_F(HUDApiTest, CreateUsesTheExistingCacheOfItsPath) {
  Run(R"(
    local H = QuonCore.Api.HUDApi
    a = H.Create("hud/name", first)
    b = H.Create("hud/name", second)   -- same cache: the template is not used
    names = a.gameObject.name .. "|" .. b.gameObject.name
    H.Recycle(b)
    cached = H.IsCached("hud/name")
    c = H.Create("hud/name", second)   -- the recycled element comes back
    H.Del(a)
    H.Recycle(c)
    H.ClearCache("hud/name")
    gone = not H.IsCached("hud/name")
  )");
  // The second Create was given the other template, yet its element carries the name First.
  EXPECT_EQ(Eval<std::string>("names").value_or(""), "First|First");
  // While a is in use, b has to be a separate element; once recycled, b itself is handed out again
  // as c.
  EXPECT_TRUE(Eval<bool>("cached and a ~= b and c == b and gone").value_or(false));
}

}  // namespace
