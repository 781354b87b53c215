/*
 * Runs the model animation controller inside an engine player, from clip files on disk to the pose
 * that ends up on a bone. The fixture writes the clips to a temporary directory, makes a model
 * from JSON text and steps frames by hand, so loading, mixing and events happen at known times.
 * Each clip holds one constant pose, which lets a test read mixer weights off the bone's position.
 * Tests call Spawn before they touch the model, and use RunUntil where a result waits for a clip.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <functional>

#include "AnimTestSupport.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "animation/AnimController.h"
#include "animation/AnimManager.h"
#include "core/CoroutineMgr.h"
#include "engine/animation/Animator.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/WorkerPool.h"

namespace {

using Game::Animation::AnimController;
using Game::Animation::AnimInfoSet;
using Game::Animation::AnimManager;

// Clip descriptions as `quon bundle build` reads them: Bone at x and turned rotY about y.
std::string ClipJson(float x, float rotY, float length, bool loop) {
  // std::to_string writes six decimals, so 0.5 goes into the JSON as 0.500000. The position has
  // equal keys at both ends and the rotation a single key, so the pose does not change during the
  // clip.
  const std::string l = std::to_string(length);
  const std::string pos = std::to_string(x);
  const std::string rot = std::to_string(rotY);
  return R"({"length": )" + l + R"(, "loop": )" + (loop ? "true" : "false") +
         R"(, "curves": [{"path": "Bone", "property": "localPosition", "keys": [[0, )" + pos + R"(, 0, 0], [)" + l +
         ", " + pos + R"(, 0, 0]]}, {"path": "Bone", "property": "localEulerAngles.y", "keys": [[0, )" + rot + "]]}]}";
}

// The order matters, as tests take idle to be state index 0. broken names a file that SetUp does
// not write, and hit has no preload, so it is still unloaded when a test asks for it.
const char* kSet = R"({
  "defaultAnimation": "idle",
  "animations": [
    {"name": "idle", "path": "Builtin/Anim/idle.anim", "loop": true, "length": 1, "preload": true},
    {"name": "run", "path": "Builtin/Anim/run.anim", "loop": true, "length": 1, "preload": true, "priority": 1},
    {"name": "hit", "path": "Builtin/Anim/hit.anim", "length": 0.5, "forceLength": 0.25, "stopAtEnd": true},
    {"name": "broken", "path": "Builtin/Anim/missing.anim", "length": 1, "preload": true}
  ]})";

// Bone starts at a position that none of the clips has, so an untouched bone can be told from a
// posed one. Both Bool parameters start as true to make their clearing visible.
const char* kModel = R"({
  "name": "Hero",
  "components": [
    {"$type": "Animator",
     "parameters": [{"name": "ChouKa", "type": "Bool", "default": true}, {"name": "ChouKa10", "type": "Bool", "default": true},
                    {"name": "draw", "type": "Trigger"}],
     "states": [{"name": "Idle", "transitions": [{"to": "Draw", "conditions": [{"parameter": "draw", "mode": "If"}]}]},
                {"name": "Draw", "behaviours": [{"$type": "ChangeChouKaState"}]}],
     "defaultState": "Idle"},
    {"$type": "AnimController", "animInfoSet": {"$asset": "hero.asset"}}
  ],
  "children": [{"name": "Bone", "position": [1, 2, 3]}]
})";

struct AnimControllerTest : ::testing::Test {
  QuonTest::TempDir dir;
  std::unique_ptr<Engine::Player> player;
  std::shared_ptr<Engine::GameObject> hero;
  std::shared_ptr<AnimController> controller;

  void SetUp() override {
    QuonTest::WriteFile(dir / "Builtin/Anim/idle.anim", ClipJson(0, 0, 1, true));
    QuonTest::WriteFile(dir / "Builtin/Anim/run.anim", ClipJson(10, 90, 1, true));
    QuonTest::WriteFile(dir / "Builtin/Anim/hit.anim", ClipJson(-4, 0, 0.5f, false));
    QuonTest::WriteFile(dir / "Builtin/Anim/notaclip.prefab", R"({"name": "Thing"})");
    Engine::PlayerConfig config;
    config.builtinPath = dir.path();
    player = std::make_unique<Engine::Player>(config);
    QuonCore::CoroutineMgr::Init();
    AnimManager::Init();
  }

  void TearDown() override {
    // The references to the model go first, then the managers, then the player. Without the
    // clearing of the static caches, a later test could be given a clip read from this test's
    // directory under the same path.
    hero.reset();
    controller.reset();
    AnimManager::Release();
    QuonCore::CoroutineMgr::Release();
    player.reset();
    Engine::BuiltinResources::ClearCache();
    Engine::AssetRegistry::Clear();
  }

  void Spawn() {
    auto set =
        Engine::DataAsset::Create("hero", AnimInfoSet::kTypeName, *Engine::AssetSource::ParseJson(kSet, nullptr));
    auto fields = *Engine::AssetSource::ParseJson(kModel, nullptr);
    // Points every asset reference in kModel at the set made above, which is right as long as the
    // model text refers to no other asset.
    fields.ForEachAssetRef([&set](Engine::SerializedValue::AssetRef& r) { r.target = set; });
    hero = Engine::ObjectTemplate::FromFields("Hero", fields)->Instantiate();
    ASSERT_TRUE(hero);
    controller = hero->GetComponent<AnimController>();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->animInfoSet) << "the set was not made as an AnimInfoSet";
  }

  // Waiting for the workers lets queued loading finish before the step, so results do not hang on
  // thread timing. 0.125 has an exact binary form, and eight frames make exactly one second.
  void Frame(float dt = 0.125f) {
    Engine::WorkerPool::Shared().WaitIdle();
    player->Step(dt);
  }
  // Tests the condition before each frame, so nothing is stepped if it already holds. The default
  // limit allows 50 frames, or 6.25 seconds.
  bool RunUntil(const std::function<bool()>& done, int limit = 50) {
    for (int i = 0; i < limit && !done(); ++i) Frame();
    return done();
  }
  Engine::Transform* Bone() const { return hero->transform()->Find("Bone"); }
  float Weight(const std::string& name) const {
    auto* mp = controller->modelPlayable();
    return mp->mixer().GetInputWeight(mp->FindState(name));
  }
};

TEST_F(AnimControllerTest, PreloadReportsOnceWhenTheLastClipHasArrivedAndAgainWhenAskedLater) {
  QuonTest::LogCapture log;
  // "idle" is cached before the model is made, "run" loads, "broken" fails to load.
  bool cached = false;
  AnimManager::LoadAnimClip("Builtin/Anim/idle.anim", [&](const auto& clip) { cached = clip != nullptr; });
  ASSERT_TRUE(RunUntil([&] { return cached; }));
  Spawn();
  EXPECT_TRUE(controller->modelPlayable()->IsStateExist("idle"));
  EXPECT_EQ(controller->preLoadingList(), (std::vector<std::string>{"run", "broken"}));
  int calls = 0;
  controller->SetPreloadCallback([&calls] { ++calls; });
  EXPECT_EQ(calls, 0);
  // A failed load also leaves the list, so broken does not hold back the report; it just gets no
  // state.
  ASSERT_TRUE(RunUntil([&] { return controller->preLoadingList().empty(); }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(controller->modelPlayable()->IsStateExist("run"));
  EXPECT_FALSE(controller->modelPlayable()->IsStateExist("broken"));
  EXPECT_TRUE(controller->HadLoadAnim("run"));
  EXPECT_FALSE(controller->HadLoadAnim("hit"));
  EXPECT_FALSE(controller->playing());  // preloading does not start the graph
  // Nothing is pending any more, so the new callback runs inside this call and takes calls from 1
  // to 2.
  controller->SetPreloadCallback([&calls] { ++calls; });
  EXPECT_EQ(calls, 2);
}

TEST_F(AnimControllerTest, QueriesAndEmptyNames) {
  Spawn();
  // The row for hit expects FLT_MAX although kSet gives a forceLength of 0.25, because stopAtEnd
  // overrides it. Unknown and empty names answer with zeros and an empty path.
  struct Case {
    const char* name;
    float length, forceLength;
    const char* path;
    bool had;
  } cases[] = {
      {"idle", 1, 0, "Builtin/Anim/idle.anim", true},
      {"hit", 0.5f, FLT_MAX, "Builtin/Anim/hit.anim", true},  // stopAtEnd: never forced out
      {"nope", 0, 0, "", false},
      {"", 0, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(controller->GetLength(c.name), c.length);
    EXPECT_EQ(controller->GetForceLength(c.name), c.forceLength);
    EXPECT_EQ(controller->GetPath(c.name), c.path);
    EXPECT_EQ(controller->HadAnim(c.name), c.had);
  }
  // An empty name is ignored: it neither starts the graph nor selects a state, and the index stays
  // -1.
  controller->Play("", 0);
  controller->CrossFade("", 0.2f, 0);
  EXPECT_FALSE(controller->playing());
  EXPECT_EQ(controller->modelPlayable()->curStateIndex(), -1);
  controller->Play();  // the default animation
  EXPECT_TRUE(controller->playing());
  ASSERT_TRUE(RunUntil([&] { return controller->modelPlayable()->curStateIndex() == 0; }));
}

TEST_F(AnimControllerTest, ACrossFadeMovesTheBoneFromOnePoseToTheOtherAlongTheMixedWeights) {
  Spawn();
  ASSERT_TRUE(RunUntil([&] { return controller->preLoadingList().empty(); }));
  EXPECT_EQ(Bone()->localPosition, (Engine::Vector3{1, 2, 3}));  // nothing plays yet
  controller->ForcePlay("idle", 0);
  Frame();
  EXPECT_EQ(Bone()->localPosition, (Engine::Vector3{0, 0, 0}));
  // With frames of 0.125 seconds the fade of 0.5 takes four frames, and run gains 0.25 of weight
  // in each. As idle holds x at 0 and run at 10, x is ten times that weight: 2.5, 5, 7.5 and 10.
  controller->ForceCrossFade("run", 0.5f, 0);
  float lastX = 0;
  for (int frame = 1; frame <= 4; ++frame) {
    Frame();
    const float w = Weight("run");
    EXPECT_NEAR(w + Weight("idle"), 1, 1e-6);
    EXPECT_NEAR(w, frame * 0.25f, 1e-5);
    EXPECT_NEAR(Bone()->localPosition.x, 10 * w, 1e-4) << "frame " << frame;
    EXPECT_GT(Bone()->localPosition.x, lastX);
    lastX = Bone()->localPosition.x;
    if (frame == 2) {
      EXPECT_NEAR(Bone()->localEulerAngles.y, 45, 1e-3);  // halfway between 0 and 90
    }
  }
  EXPECT_NEAR(Bone()->localPosition.x, 10, 1e-5);
  EXPECT_NEAR(Bone()->localEulerAngles.y, 90, 1e-3);
  EXPECT_FLOAT_EQ(Bone()->localPosition.y, 0);
}

TEST_F(AnimControllerTest, APlayRequestLoadsTheClipAndEventsReachTheListener) {
  Spawn();
  ASSERT_TRUE(RunUntil([&] { return controller->preLoadingList().empty(); }));
  std::vector<int32_t> events;
  controller->SetAnimEventListener([&events](int32_t id) { events.push_back(id); });
  controller->AddAnimEvent("hit", 5, -1);  // at forceLength 0.25
  controller->Play("hit", 0);              // not cached: decided when the clip arrives
  EXPECT_EQ(controller->modelPlayable()->curStateIndex(), -1);
  ASSERT_TRUE(RunUntil([&] { return controller->modelPlayable()->IsStateExist("hit"); }));
  ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, (std::vector<int32_t>{5}));
  // Six frames are 0.75 seconds, more than the clip's 0.5, so the checks look at the model after
  // the clip has run out.
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_FLOAT_EQ(Bone()->localPosition.x, -4);  // stopAtEnd holds the last pose
  EXPECT_EQ(controller->modelPlayable()->curStateIndex(), controller->modelPlayable()->FindState("hit"));

  // After ClearData a forced play no longer reaches the bone, and BindCom is needed before the
  // same call works again.
  controller->ClearData();
  controller->ForcePlay("idle", 0);
  for (int i = 0; i < 2; ++i) Frame();
  EXPECT_FLOAT_EQ(Bone()->localPosition.x, -4);  // frozen
  controller->BindCom();
  controller->ForcePlay("idle", 0);
  for (int i = 0; i < 2; ++i) Frame();
  EXPECT_FLOAT_EQ(Bone()->localPosition.x, 0);

  // The copy keeps the graph object alive for the check. hero is still held too, so it is Destroy
  // that invalidates the graph and not the last reference going away.
  auto graph = controller->graph();
  Engine::GameObject::Destroy(hero.get());
  EXPECT_FALSE(graph->IsValid());
}

TEST_F(AnimControllerTest, TheClipCacheHoldsOnlyClipsAndOnlyWhileSomethingElseDoes) {
  Spawn();
  int answers = 0;
  std::shared_ptr<Engine::AnimationClip> got;
  AnimManager::LoadAnimClip("Builtin/Anim/notaclip.prefab", [&](const auto& clip) {
    ++answers;
    got = clip;
  });
  AnimManager::LoadAnimClip("", [&](const auto& clip) {
    ++answers;
    got = clip;
  });
  EXPECT_EQ(answers, 1);  // the empty path is answered at once
  ASSERT_TRUE(RunUntil([&] { return answers == 2; }));
  EXPECT_FALSE(got);
  EXPECT_FALSE(AnimManager::GetAnimClip("Builtin/Anim/notaclip.prefab"));

  AnimManager::LoadAnimClip("Builtin/Anim/hit.anim", [&](const auto& clip) { got = clip; });
  ASSERT_TRUE(RunUntil([&] { return got != nullptr; }));
  EXPECT_TRUE(controller->HadLoadAnim("hit"));
  // The clip cache does not own its clips. The test's pointer, the builtin cache and the registry
  // all have to let go before the entry counts as gone.
  got.reset();
  Engine::BuiltinResources::ClearCache();
  Engine::AssetRegistry::UnloadUnused();  // nothing else holds it now
  EXPECT_FALSE(controller->HadLoadAnim("hit"));
  EXPECT_FALSE(AnimManager::GetAnimClip("Builtin/Anim/hit.anim"));
  AnimManager::Release();
  EXPECT_EQ(AnimManager::CachedCount(), 0u);
}

TEST_F(AnimControllerTest, EnteringAStateWithChangeChouKaStateClearsBothFlags) {
  Spawn();
  auto animator = hero->GetComponent<Engine::Animator>();
  ASSERT_TRUE(animator);
  EXPECT_EQ(controller->animator(), animator);
  Frame();
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, "Idle");
  EXPECT_TRUE(animator->GetBool("ChouKa"));
  animator->SetTrigger("draw");
  // One frame covers both the transition and the behaviour of the state entered, so the flags are
  // already false when the step returns.
  Frame();
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, "Draw");
  EXPECT_FALSE(animator->GetTrigger("draw"));  // used up by the transition
  EXPECT_FALSE(animator->GetBool("ChouKa"));
  EXPECT_FALSE(animator->GetBool("ChouKa10"));
}

}  // namespace
