// QuonCore.Api.LanguageApi from Lua: results of each kind routed to its stored callback.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "TempDir.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/player/Player.h"
#include "resource/LanguageMgr.h"
#include "scriptapi/LanguageApi.h"
#include "scriptapi/ScriptApi.h"

namespace {

// Sends three kinds of language request from one Lua script and checks that the answers arrive at
// the callback stored for their kind. SetUp creates a player on a temporary directory, sets the
// frame time and starts the coroutine manager before the APIs are registered in Lua. The test then
// steps player frames until the script's `got` table has filled. TearDown clears the callbacks and
// managers first and destroys the player last.
struct LanguageApiTest : QuonTest::LuaFixture {
  QuonTest::TempDir dir;
  std::unique_ptr<Engine::Player> player;

  void SetUp() override {
    Engine::PlayerConfig config;
    config.persistentDataPath = dir.path();
    player = std::make_unique<Engine::Player>(config);
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    QuonCore::Api::RegisterAll(env);
  }
  void TearDown() override {
    // The callbacks are stored through static setters, not in this fixture, so they would outlast
    // the test and still refer to functions of its Lua state.
    QuonCore::Api::LanguageApi::SetLoadCollectionCallback(nullptr);
    QuonCore::Api::LanguageApi::SetLoadContentCallback(nullptr);
    QuonCore::Api::LanguageApi::SetLoadPrefabDependentTypesCallback(nullptr);
    QuonCore::MultiLanguage::LanguageMgr::ResetForTests();
    QuonCore::CoroutineMgr::Release();
    QuonTest::LuaFixture::TearDown();
    player.reset();
  }
  bool FramesUntil(const std::string& expression) {
    return LuaFixture::FramesUntil(expression, [this] { player->Step(1.0f / 30); });
  }
};

// Without loaded content every load fails; what matters here is where each answer goes.
TEST_F(LanguageApiTest, EachKindOfAnswerReachesItsOwnCallback) {
  Run(R"(
    local L = QuonCore.Api.LanguageApi
    got = {}
    L.SetLan("en")
    L.SetLoadCollectionCallback(function(ok, itype) got[#got + 1] = "collection " .. tostring(ok) .. " " .. itype end)
    L.SetLoadContentCallback(function(ok, key, text) got[#got + 1] = "content " .. tostring(ok) .. " " .. key .. " " .. tostring(text) end)
    L.SetLoadPrefabDependentTypesCallback(function(path, types) got[#got + 1] = "types " .. path end)
    L.LoadCollection(3)
    L.GetContentAsync(300000001)
    L.GetDependentTextCollection("UI/Main.prefab")
  )");
  ASSERT_TRUE(FramesUntil("#got >= 2"));
  // The template's text types wait for a manifest that could not load.
  EXPECT_EQ(Eval<std::string>("QuonCore.Api.LanguageApi.GetLan()").value_or(""), "en");
  // Sorting makes the check independent of which answer came first. Comparing the whole joined
  // string also shows that no "types" entry had been added by then.
  EXPECT_EQ(Eval<std::string>("(function() table.sort(got) return table.concat(got, ',') end)()").value_or(""),
            "collection false 3,content false 300000001 nil");
  EXPECT_TRUE(Eval<bool>("QuonCore.Api.LanguageApi.IsCollectionLoaded(3)").value_or(false));  // failed stays failed
  EXPECT_EQ(Eval<std::string>("tostring(QuonCore.Api.LanguageApi.GetContent(300000001))").value_or(""), "nil");
}

}  // namespace
