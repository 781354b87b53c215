// The Lua surface of the model animation: every AnimController operation and query and
// the clip cache, called from a script on a model made in the scene.
#include <gtest/gtest.h>

#include <string>

#include "AnimTestSupport.h"
#include "LuaTestSupport.h"
#include "TempDir.h"
#include "animation/AnimController.h"
#include "core/CoroutineMgr.h"
#include "engine/animation/Animator.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/GameObject.h"
#include "engine/core/WorkerPool.h"
#include "scriptapi/ScriptApi.h"

namespace {

using Game::Animation::AnimController;
using Game::Animation::AnimInfoSet;
using Game::Animation::AnimManager;

const char* kClip = R"({"length": 1, "loop": true,
  "curves": [{"path": "Bone", "property": "localPosition.x", "keys": [[0, 0], [1, 1]]}]})";

struct LuaAnimControllerTest : QuonTest::LuaFixture {
  QuonTest::TempDir dir;
  std::unique_ptr<Engine::Player> player;
  std::shared_ptr<AnimController> controller;

  void SetUp() override {
    QuonTest::WriteFile(dir / "Builtin/Anim/idle.anim", kClip);
    QuonTest::WriteFile(dir / "Builtin/Anim/walk.anim", kClip);
    Engine::PlayerConfig config;
    config.builtinPath = dir.path();
    player = std::make_unique<Engine::Player>(config);
    QuonCore::CoroutineMgr::Init();
    AnimManager::Init();
    QuonCore::Api::RegisterAll(env);
    // hero is a local pointer, but the object stays in the scene after SetUp, where the script
    // finds it by name.
    auto hero = Engine::GameObject::Create("Hero");
    Engine::GameObject::Create("Bone")->transform()->SetParent(hero->transform());
    hero->AddComponent<Engine::Animator>();
    controller = hero->AddComponent<AnimController>();
    auto set = std::make_shared<AnimInfoSet>();
    set->animations = {QuonTest::Info("idle", true, 1), QuonTest::Info("walk", true, 1, 0, 1, true)};
    // Info makes paths such as Anim/walk.anim, which are replaced here to match the files written
    // above.
    for (auto& a : set->animations) a.path = "Builtin/Anim/" + a.name + ".anim";
    set->defaultAnimation = "idle";
    // The set is assigned after the component is added, and the script calls Awake itself before
    // it uses the controller.
    controller->animInfoSet = set;
  }
  // The Lua state (and the callbacks it holds) goes before the managers.
  void TearDown() override {
    QuonTest::LuaFixture::TearDown();
    controller.reset();
    env.Dispose();
    AnimManager::Release();
    QuonCore::CoroutineMgr::Release();
    player.reset();
    // These caches are static. Another fixture writes a different idle.anim under the same path
    // and must not be given this one.
    Engine::BuiltinResources::ClearCache();
    Engine::AssetRegistry::Clear();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Queued loads finish before the step, so the number of frames a script has to wait does not
      // vary with thread timing.
      Engine::WorkerPool::Shared().WaitIdle();
      player->Step(0.125f);
    }
  }
};

TEST_F(LuaAnimControllerTest, EveryOperationAndQueryIsReachableFromAScript) {
  // c, events, preloads and clips have to be globals, because the later Eval and Run calls are
  // separate chunks and could not see locals. ClearAnimEvents drops events 4 and 5, so 6 alone is
  // left to fire.
  Run(R"(
    local A = Game.Animation
    c = A.AnimController.Find("Hero")
    assert(c and A.AnimController.Find("Nobody") == nil)
    c:Awake()
    events, preloads = {}, 0
    c:SetPreloadCallback(function() preloads = preloads + 1 end)
    c:SetAnimEventListener(function(id) events[#events + 1] = id end)
    assert(c:HadAnim("walk") and not c:HadAnim("run"))
    assert(c:GetLength("walk") == 1 and c:GetPath("walk") == "Builtin/Anim/walk.anim")
    assert(c:GetForceLength("walk") > 3e38 and c:GetForceLength("idle") == 0)
    assert(c.animInfoSet.defaultAnimation == "idle" and c.animInfoSet.count == 2 and c.animInfoSet:IsAnimExist("walk"))
    c:AddAnimEvent("idle", 4, 0.25)
    c:AddAnimEvent("idle", 5, 0.5)
    c:ClearAnimEvents("idle")
    c:AddAnimEvent("idle", 6, 0.25)
    assert(not c.isPlaying)
    c:Play()
    assert(c.isPlaying)
    c:SetSpeed("idle", 1)
    c:Pause()
    c:Resume()
    clips = {}
    A.AnimManager.LoadAnimClip("Builtin/Anim/walk.anim", function(clip) clips.walk = clip end)
  )");
  // Eight frames of 0.125 make one second, the length of idle. Event 6 at 0.25 falls due once in
  // that time, as its next pass would be at 1.25.
  Frames(8);
  EXPECT_EQ(Eval<int>("preloads"), 1);
  EXPECT_EQ(Eval<int>("#events"), 1);
  EXPECT_EQ(Eval<int>("events[1]"), 6);
  EXPECT_EQ(Eval<std::string>("clips.walk.name"), "walk");
  EXPECT_EQ(Eval<bool>("Game.Animation.AnimManager.GetAnimClip('Builtin/Anim/walk.anim') == clips.walk"), true);
  EXPECT_EQ(Eval<bool>("c:HadLoadAnim('walk')"), true);
  // ClearData cuts the controller off from the model, and BindCom has to follow before the last
  // Play can take effect.
  Run(R"(
    c:CrossFade("walk", 0.25)
    c:ForceCrossFade("idle", 0.25, 0.5)
    c:ForcePlay("walk")
    c:ForceUpdate("idle", 0.5)
    c:Stop("idle")
    c:Stop()
    c:ClearAllAnimEvents()
    c:ClearData()
    c:BindCom()
    c:Play("walk", 0)
  )");
  Frames(2);
  ASSERT_TRUE(controller->modelPlayable());
  // walk is the second entry of the set, so its index is 1.
  EXPECT_EQ(controller->modelPlayable()->curStateIndex(), 1);
  // Text where the id should be a number raises a Lua argument error.
  EXPECT_NE(ErrorOf("c:AddAnimEvent('idle', 'x', 1)").find("bad argument"), std::string::npos);
  // Release empties the cache even though clips.walk still holds its clip.
  Run("Game.Animation.AnimManager.Release()");
  EXPECT_EQ(AnimManager::CachedCount(), 0u);
}

}  // namespace
