// QuonCore.Api.ResourceApi from Lua: results routed to the one stored callback with the
// script's own path, the switched-off bundle answer, and the release of the stored
// callbacks at quit.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "TempDir.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/player/Player.h"
#include "launch/LuaCleaner.h"
#include "resource/GlobalCache.h"
#include "resource/ResourceMgr.h"
#include "scriptapi/ResourceApi.h"
#include "scriptapi/ScriptApi.h"
#include "ui/UIBehaviourGroup.h"

namespace {

using QuonCore::Api::ResourceApi;

// Loads small files from a temporary directory through the Lua resource API, both directly and
// with answers sent to a stored callback. SetUp writes one prefab, points the player at the
// directory and starts the coroutine manager before registering the APIs. Asynchronous tests step
// player frames until the script's own table or counter can be judged. Callbacks, the bundle
// switch and the resource caches are static state shared between tests, so TearDown resets them
// before it destroys the player.
struct ResourceApiTest : QuonTest::LuaFixture {
  QuonTest::TempDir dir;
  std::unique_ptr<Engine::Player> player;

  void SetUp() override {
    Engine::PlayerConfig config;
    config.persistentDataPath = dir / "data";
    config.builtinPath = dir / "builtin";
    // The player's builtin path is "builtin", so scripts ask for this file as
    // "Builtin/UI/Tip.prefab", relative to it.
    QuonTest::WriteFile(dir / "builtin/Builtin/UI/Tip.prefab", R"({"name": "Tip"})");
    player = std::make_unique<Engine::Player>(config);
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    QuonCore::Api::RegisterAll(env);
  }
  void TearDown() override {
    // Tests may end with Lua functions still stored, so these are released before the base fixture
    // is torn down.
    QuonCore::LuaCleaner::Clean();
    // One test switches bundles off; the next must find them on again.
    QuonCore::Resource::ResourceMgr::set_useAssetBundle(true);
    QuonCore::CoroutineMgr::Release();
    // The next test uses the same resource paths in a new directory and must not be given objects
    // cached from this one.
    Engine::BuiltinResources::ClearCache();
    QuonTest::LuaFixture::TearDown();
    player.reset();
  }
  bool FramesUntil(const std::string& expression) {
    return LuaFixture::FramesUntil(expression, [this] { player->Step(1.0f / 30); });
  }
};

TEST_F(ResourceApiTest, ALoadedModel2DAssetShowsItsSpriteAndMaterial) {
  QuonCore::UI::UIBehaviourGroup::RegisterType();  // the framework's component and asset types
  QuonTest::WriteFile(dir / "builtin/Builtin/Model/flat.asset", R"({"$type": "Material", "renderQueue": 3000})");
  // The file names a material but no sprite, which is why the script expects a nil sprite. The
  // material's file has no name field, so "flat" comes from its file name.
  QuonTest::WriteFile(dir / "builtin/Builtin/Model/hero.asset",
                      R"({"$type": "Model2DAsset", "material": {"$asset": "Builtin/Model/flat.asset"}})");
  Run(R"(
    local err, hero = QuonCore.Api.ResourceApi.Load("Builtin/Model/hero.asset")
    assert(err == 0 and hero, tostring(err))
    assert(getmetatable(hero).__name == "Model2DAsset", getmetatable(hero).__name)
    assert(hero.sprite == nil and hero.material and hero.material.name == "flat", tostring(hero.material))
  )");
}

TEST_F(ResourceApiTest, ScriptsKeepLoadedObjectsInTheGlobalCache) {
  // Adding the same object twice, or nil, leaves the count at 1, while a plain table raises an
  // error. The final `true` given to find turns off pattern matching.
  Run(R"(
    local G = QuonCore.Resource.GlobalCache
    local _, tip = QuonCore.Api.ResourceApi.Load("Builtin/UI/Tip.prefab")
    G.AddObject(tip)
    G.AddObject(tip)
    G.AddObject(nil)
    assert(G.count == 1, G.count)
    local ok, why = pcall(G.AddObject, {})
    assert(not ok and why:find("engine object expected, got table", 1, true), why)
  )");
  ASSERT_EQ(QuonCore::Resource::GlobalCache::cacheObjs().size(), 1u);
  EXPECT_EQ(QuonCore::Resource::GlobalCache::cacheObjs()[0]->name(), "Tip");
  // The object deleted comes from a fresh Load, so the count reaches 0 only if that load returns
  // the object already held.
  Run(R"(
    local G = QuonCore.Resource.GlobalCache
    G.DelObject(select(2, QuonCore.Api.ResourceApi.Load("Builtin/UI/Tip.prefab")))
    assert(G.count == 0)
  )");
}

TEST_F(ResourceApiTest, EveryAsyncLoadAnswersWithItsOwnPath) {
  // Two equal requests must give two answers, not one shared answer. The third path reaches Lua
  // with single backslashes and must come back with them, not turned into slashes.
  Run(R"(
    local R = QuonCore.Api.ResourceApi
    answers = {}
    R.SetLoadCallback(function(path, err, obj)
      answers[#answers + 1] = path .. "|" .. err .. "|" .. (obj and obj.name or "nil")
    end)
    R.LoadAsync("Builtin/UI/Tip.prefab")
    R.LoadAsync("Builtin/UI/Tip.prefab")
    R.LoadAsync("Builtin\\UI\\Missing.prefab")
  )");
  ASSERT_TRUE(FramesUntil("#answers == 3"));
  // Answers come in the loader's order; each carries the path its request gave.
  EXPECT_EQ(Eval<std::string>("(function() table.sort(answers) return table.concat(answers, ',') end)()").value_or(""),
            "Builtin/UI/Tip.prefab|0|Tip,Builtin/UI/Tip.prefab|0|Tip,Builtin\\UI\\Missing.prefab|4|nil");
  // Sync load: the error and the object, as two results.
  Run(R"(
    local R = QuonCore.Api.ResourceApi
    e1, o1 = R.Load("Builtin/UI/Tip.prefab")
    e2, o2 = R.Load("Builtin/UI/Nothing.prefab")
  )");
  // Reads as error 0 with the object "Tip", then error 4 with nil for the file that does not
  // exist.
  EXPECT_EQ(Eval<std::string>("e1 .. o1.name .. e2 .. tostring(o2)").value_or(""), "0Tip4nil");
}

TEST_F(ResourceApiTest, ClearedOrMissingCallbacksLoadAndSayNothing) {
  Run(R"(
    local R = QuonCore.Api.ResourceApi
    calls = 0
    R.SetLoadCallback(function() calls = calls + 1 end)
    R.SetLoadCallback(nil)
    R.LoadAsync("Builtin/UI/Tip.prefab")
    -- No atlas callback: nothing is asked for.
    R.LoadAtlasAsync("ui_common")
  )");
  // A call that must not happen cannot be waited for, so a fixed ten frames give a wrong one time
  // to show.
  for (int i = 0; i < 10; ++i) player->Step(1.0f / 30);
  // The fallback of -1 keeps a failed evaluation from passing as zero calls.
  EXPECT_EQ(Eval<int>("calls").value_or(-1), 0);
  // Bundles switched off: BundleNotExist and no outputs.
  QuonCore::Resource::ResourceMgr::set_useAssetBundle(false);
  Run(R"(e, names, objs = QuonCore.Api.ResourceApi.LoadAll("ui.bundle"))");
  EXPECT_EQ(Eval<std::string>("e .. tostring(names) .. tostring(objs)").value_or(""), "2nilnil");
  EXPECT_FALSE(Eval<bool>("QuonCore.Api.ResourceApi.IsUseAssetBundle()").value_or(true));
  EXPECT_EQ(Eval<std::string>("tostring(QuonCore.Api.ResourceApi.GetAssetBundlePath('UI/None.prefab'))").value_or(""),
            "nil");
}

TEST_F(ResourceApiTest, LuaCleanerReleasesTheStoredCallbacks) {
  // The `released` table holds its values weakly, so it can watch the function without keeping it
  // alive. Once the local `f` is nil, the language API's stored callback is the one thing that
  // holds it. The entry must therefore survive the first collection and be gone after the cleaner
  // has run and Lua collects again.
  Run(R"(
    local R = QuonCore.Api.ResourceApi
    R.SetLoadCallback(function() end)
    R.SetLoadAllCallback(function() end)
    R.SetLoadAtlasCallback(function() end)
    R.SetAssetBundlePreparedCB(function() end)
    released = setmetatable({}, {__mode = "v"})
    local L = QuonCore.Api.LanguageApi
    local f = function() end
    released[1] = f
    L.SetLoadContentCallback(f)
    f = nil
  )");
  EXPECT_TRUE(ResourceApi::hasLoadCallback() && ResourceApi::hasLoadAllCallback() &&
              ResourceApi::hasLoadAtlasCallback());
  Run("collectgarbage('collect')");
  EXPECT_TRUE(Eval<bool>("released[1] ~= nil").value_or(false));  // held while stored
  QuonCore::LuaCleaner::Clean();
  EXPECT_FALSE(ResourceApi::hasLoadCallback() || ResourceApi::hasLoadAllCallback() ||
               ResourceApi::hasLoadAtlasCallback());
  // The language API's stored functions are let go too: Lua may collect them now.
  Run("collectgarbage('collect')");
  EXPECT_TRUE(Eval<bool>("released[1] == nil").value_or(false));
}

}  // namespace
