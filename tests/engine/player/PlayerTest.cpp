#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "engine/animation/PlayableGraph.h"
#include "engine/core/GameObject.h"
#include "engine/core/LocalWork.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"
#include "engine/web/WebRequestManager.h"

using namespace Engine;

namespace {

std::vector<std::string>* g_trace = nullptr;

class Recorder : public Component {
 public:
  std::string tag;
  void Record(const char* hook) { g_trace->push_back(tag + ":" + hook); }

 protected:
  void Awake() override { Record("Awake"); }
  void OnEnable() override { Record("OnEnable"); }
  void Start() override { Record("Start"); }
  void Update() override { Record("Update"); }
  void LateUpdate() override { Record("LateUpdate"); }
  void FixedUpdate() override { Record("FixedUpdate"); }
  void OnDisable() override { Record("OnDisable"); }
  void OnDestroy() override { Record("OnDestroy"); }
  void OnApplicationQuit() override { Record("Quit"); }
};

struct PlayerTest : ::testing::Test {
  std::vector<std::string> trace;
  void SetUp() override { g_trace = &trace; }
  void TearDown() override { g_trace = nullptr; }
};

}  // namespace

TEST_F(PlayerTest, HookOrderWithinAFrameAndAtQuit) {
  {
    PlayerConfig config;
    config.fixedDeltaTime = 0.02f;
    Player player(config);
    auto go = GameObject::Create("a");
    go->SetActive(false);
    auto r = go->AddComponent<Recorder>();
    r->tag = "a";
    EXPECT_TRUE(trace.empty());  // inactive objects do not wake
    go->SetActive(true);
    player.Step(0.02f);
    player.Quit();
    EXPECT_EQ(trace, (std::vector<std::string>{"a:Awake", "a:OnEnable", "a:Start", "a:FixedUpdate", "a:Update",
                                               "a:LateUpdate", "a:Quit", "a:OnDisable", "a:OnDestroy"}));
  }
}

TEST_F(PlayerTest, FixedStepsFollowGameTime) {
  Player player(PlayerConfig{});
  auto r = GameObject::Create("f")->AddComponent<Recorder>();
  r->tag = "f";
  for (int i = 0; i < 5; ++i) player.Step(0.05f);  // 0.25 s of game time, 0.02 s steps
  int fixed = 0;
  for (auto& t : trace) fixed += t == "f:FixedUpdate";
  EXPECT_EQ(fixed, 12);
  EXPECT_EQ(Time::frameCount(), 5);
  EXPECT_NEAR(Time::time(), 0.25, 1e-6);
}

TEST_F(PlayerTest, DestroyDuringUpdateIsSafeAndChildrenGoFirst) {
  Player player(PlayerConfig{});
  auto parent = GameObject::Create("p");
  auto child = GameObject::Create("c");
  child->transform()->SetParent(parent->transform());
  auto pr = parent->AddComponent<Recorder>();
  pr->tag = "p";
  auto cr = child->AddComponent<Recorder>();
  cr->tag = "c";
  EXPECT_EQ(GameObject::Find("p/c"), child.get());
  trace.clear();
  GameObject::Destroy(parent.get());
  EXPECT_TRUE(Object::IsNull(child));
  EXPECT_EQ(trace, (std::vector<std::string>{"c:OnDisable", "c:OnDestroy", "p:OnDisable", "p:OnDestroy"}));
  EXPECT_EQ(GameObject::Find("p"), nullptr);
  player.Step(0.016f);
  EXPECT_EQ(player.scene().ObjectCount(), 0u);
}

namespace {
// In its Update: makes `spawn` objects (the scene's list grows under the walk) and
// then, when `quit`, quits the player (the scene is destroyed under the walk).
class Spawner : public Recorder {
 public:
  int spawn = 0;
  bool quit = false;

 protected:
  void Update() override {
    Recorder::Update();
    for (int i = 0; i < spawn; ++i) GameObject::Create("spawned")->AddComponent<Recorder>()->tag = "s";
    spawn = 0;
    if (quit) Player::Current()->Quit();
  }
};
}  // namespace

TEST_F(PlayerTest, HooksMayGrowOrEndTheSceneTheyAreWalkedIn) {
  Player player(PlayerConfig{});
  // The scene holds the only references: a walk that lost its object would touch freed memory.
  GameObject::Create("a")->AddComponent<Spawner>()->tag = "a";
  auto* spawner = static_cast<Spawner*>(GameObject::Find("a")->components().back().get());
  spawner->spawn = 100;
  GameObject::Create("b")->AddComponent<Recorder>()->tag = "b";
  player.Step(0.016f);
  EXPECT_EQ(player.scene().ObjectCount(), 102u);

  trace.clear();
  spawner->quit = true;
  player.Step(0.016f);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "s:Start"), 100);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "a:Update"), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "b:Update"), 0);  // destroyed before its turn
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "b:OnDestroy"), 1);
  EXPECT_EQ(player.scene().ObjectCount(), 0u);
}

TEST_F(PlayerTest, FrameIntervalFromSettings) {
  struct Case {
    int vSync;
    int target;
    double interval;
  } cases[] = {{0, -1, 1.0 / 30}, {0, 60, 1.0 / 60}, {1, 60, 1.0 / 60}, {2, 60, 2.0 / 60}};
  for (const auto& c : cases) {
    PlayerConfig config;
    config.vSyncCount = c.vSync;
    config.targetFrameRate = c.target;
    Player player(config);
    EXPECT_NEAR(player.TargetFrameInterval(), c.interval, 1e-9) << c.vSync << " " << c.target;
  }
}

TEST_F(PlayerTest, PreferencesPersistAcrossPlayers) {
  QuonTest::TempDir dir;
  PlayerConfig config;
  config.preferencesPath = dir / "prefs/p.json";
  {
    Player player(config);
    player.preferences().SetString("name", "玩家");
    player.preferences().SetInt("level", 7);
  }
  Player player(config);
  EXPECT_EQ(player.preferences().GetString("name"), "玩家");
  EXPECT_EQ(player.preferences().GetInt("level"), 7);
  EXPECT_EQ(player.preferences().GetFloat("level", -1), -1);  // wrong type reads the fallback
}

namespace {

// What a component of a player sees of "the current player" when that player quits.
class QuitWitness : public Component {
 public:
  int screenWidth = -1;
  AudioSystem* audio = nullptr;

 protected:
  void OnApplicationQuit() override {
    screenWidth = Screen::width();
    audio = AudioSystem::Current();
  }
};

void ExpectCurrent(Player* player) {
  EXPECT_EQ(Player::Current(), player);
  EXPECT_EQ(PlayerContext::Current(), player);
  EXPECT_EQ(AudioSystem::Current(), player ? &player->audio() : nullptr);
  EXPECT_EQ(WebRequestManager::Current(), player ? &player->web() : nullptr);
  EXPECT_EQ(PlayableGraphSet::Current(), player ? &player->graphs() : nullptr);
  EXPECT_EQ(Screen::width(), player ? player->config().screenWidth : 0);
}

}  // namespace

// The facades and every facility's system follow the current player: a player made
// while another exists answers until it goes, and a player quitting is current for its
// own hooks.
TEST_F(PlayerTest, FacadesAndFacilitiesAnswerForTheCurrentPlayer) {
  ExpectCurrent(nullptr);
  PlayerConfig config;
  config.screenWidth = 640;
  auto outer = std::make_unique<Player>(config);
  auto witness = GameObject::Create("witness")->AddComponent<QuitWitness>();
  {
    config.screenWidth = 320;
    Player inner(config);
    ExpectCurrent(&inner);
    auto graph = PlayableGraph::Create("inner");
    EXPECT_EQ(inner.graphs().size(), 1u);
    EXPECT_EQ(outer->graphs().size(), 0u);

    outer->Quit();
    EXPECT_EQ(witness->screenWidth, 640);
    EXPECT_EQ(witness->audio, &outer->audio());
    ExpectCurrent(&inner);
  }
  ExpectCurrent(outer.get());
  outer.reset();
  ExpectCurrent(nullptr);
}

TEST_F(PlayerTest, AFixedStepFrameEndsOnceTheLocalWorkItStartedHasEnded) {
  Player player(PlayerConfig{});
  player.SetFixedStep(true);
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> done{0};
    // Work that takes a while and posts more work: the frame waits for both.
    WorkerPool::Shared().Post([&done, round] {
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
      WorkerPool::Shared().Post([&done] { done.fetch_add(1); });
      done.fetch_add(1);
    });
    player.Step(1.0f / 30);
    EXPECT_EQ(done.load(), 2) << round;
  }
  EXPECT_EQ(LocalWork::pending(), 0);
  // Real time is game time: the sum of the deltas, however long the frames took.
  EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), Time::unscaledTime());

  // Work waiting on another party is not waited for (the frame would never end).
  std::atomic<bool> release{false};
  std::atomic<bool> ran{false};
  WorkerPool::Shared().PostExternal([&] {
    while (!release.load()) std::this_thread::yield();
    ran = true;
  });
  player.Step(1.0f / 30);
  release = true;
  WorkerPool::Shared().WaitIdle();
  EXPECT_TRUE(ran.load());
}
