// GameLoading from Lua, with a loading screen run by the script itself.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "scriptapi/ScriptApi.h"
#include "update/GameLoading.h"

namespace {

struct LuaGameLoadingTest : QuonTest::LuaFixture {
  void SetUp() override { QuonCore::Api::RegisterAll(env); }
  void TearDown() override {
    GameLoading::SetExecutor(nullptr);
    QuonTest::LuaFixture::TearDown();
  }
};

TEST_F(LuaGameLoadingTest, AScriptExecutorReceivesEveryCallAsMethods) {
  Run(R"(
    calls = {}
    screen = {}
    function screen:Show() calls[#calls + 1] = "show:" .. tostring(self == screen) end
    function screen:SetTips(tips) calls[#calls + 1] = "tips:" .. tips end
    function screen:SetProgressBar(v, d) calls[#calls + 1] = string.format("bar:%.1f/%.1f", v, d) end
    GameLoading.SetExecutor(screen)
  )");
  // From the framework and from the script alike.
  GameLoading::Show();
  GameLoading::SetTips("loading");
  GameLoading::Hide();  // the table has no Hide: nothing happens
  Run("GameLoading.SetProgressBar(0.5, 2)");
  // A method added later is found when called.
  Run("function screen:Hide() calls[#calls + 1] = 'hide' end");
  GameLoading::Hide();
  EXPECT_EQ(Eval<std::string>("table.concat(calls, ' ')"), "show:true tips:loading bar:0.5/2.0 hide");

  // A raising method is logged and the caller goes on.
  Run("function screen:Update() error('screen broke') end");
  GameLoading::Update();
  EXPECT_TRUE(Logged(Engine::LogType::Error, "screen broke"));

  Run("GameLoading.SetExecutor(nil)");
  EXPECT_EQ(GameLoading::executor(), nullptr);
  GameLoading::Show();
  EXPECT_EQ(Eval<int>("#calls"), 4);
}

TEST_F(LuaGameLoadingTest, AnExecutorMustBeATable) {
  EXPECT_NE(ErrorOf("GameLoading.SetExecutor(3)")
                .find("bad argument #1 'executor' to 'GameLoading.SetExecutor' (table expected, got number)"),
            std::string::npos);
  EXPECT_NE(ErrorOf("GameLoading.SetExecutor({}, {})").find("bad argument #2 to 'GameLoading.SetExecutor'"),
            std::string::npos);
  EXPECT_EQ(GameLoading::executor(), nullptr);
}

}  // namespace
