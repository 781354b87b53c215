/*
 * Drives the sample profiler through its public calls: samples are opened and closed in pairs, and
 * the rows they add up to are then read back through Snapshot and Report. The table is static
 * state shared by the whole process, so the fixture empties it before and after each test, and
 * calls and unmatched ends can be checked as exact numbers. Times are checked only as lower bounds
 * or against each other, because a sleep may last longer than asked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Profiler.h"
#include "engine/core/Transform.h"
#include "engine/player/Player.h"

namespace {

using Engine::Profiler;

// Returns a pointer into `entries`, so the vector must outlive it; null when no row fits. An empty
// context matches only rows recorded without an object.
const Profiler::Entry* Find(const std::vector<Profiler::Entry>& entries, const std::string& name,
                            const std::string& context = "") {
  for (const auto& e : entries)
    if (e.name == name && e.context == context) return &e;
  return nullptr;
}

struct ProfilerTest : ::testing::Test {
  void SetUp() override { Profiler::Reset(); }
  void TearDown() override { Profiler::Reset(); }
};

TEST_F(ProfilerTest, NestedSamplesCountCallsAndSplitSelfFromTotal) {
  for (int i = 0; i < 3; ++i) {
    Profiler::BeginSample("outer");
    Profiler::BeginSample("inner");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(Profiler::EndSample());
    ASSERT_TRUE(Profiler::EndSample());
  }
  const auto entries = Profiler::Snapshot();
  const auto* outer = Find(entries, "outer");
  const auto* inner = Find(entries, "inner");
  ASSERT_TRUE(outer && inner);
  EXPECT_EQ(outer->calls, 3);
  EXPECT_EQ(inner->calls, 3);
  // Three sleeps of at least 2 ms each make 6,000,000 ns.
  EXPECT_GE(inner->totalNs, 6'000'000);
  EXPECT_GE(outer->totalNs, inner->totalNs);
  // The outer sample's own time leaves out the inner one's.
  EXPECT_EQ(outer->selfNs, outer->totalNs - inner->totalNs);
  EXPECT_EQ(inner->selfNs, inner->totalNs);
  // The longest of three calls is at least their average, so three times it reaches the total.
  EXPECT_GE(outer->maxNs * 3, outer->totalNs);
  EXPECT_EQ(entries.front().name, "outer");  // longest total first
  EXPECT_NE(Profiler::Report().find("inner"), std::string::npos);
}

TEST_F(ProfilerTest, AnUnmatchedEndChangesNothingAndIsCounted) {
  EXPECT_FALSE(Profiler::EndSample());
  Profiler::BeginSample("a");
  EXPECT_TRUE(Profiler::EndSample());
  EXPECT_FALSE(Profiler::EndSample());
  // One end came before any sample was opened, the other after "a" was already closed.
  EXPECT_EQ(Profiler::unmatchedEnds(), 2);
  ASSERT_EQ(Profiler::Snapshot().size(), 1u);
  EXPECT_NE(Profiler::Report().find("2 EndSample without an open sample"), std::string::npos);
}

TEST_F(ProfilerTest, SamplesOfTheSameNameAreKeptApartByTheirObject) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto root = Engine::GameObject::Create("UI");
  auto button = Engine::GameObject::Create("Button");
  button->transform()->SetParent(root->transform());
  Profiler::BeginSample("Update", button.get());
  Profiler::EndSample();
  Profiler::BeginSample("Update");
  Profiler::EndSample();
  const auto entries = Profiler::Snapshot();
  // The context is the object's path from its root; the sample without an object keeps a row of
  // its own.
  EXPECT_NE(Find(entries, "Update", "UI/Button"), nullptr);
  EXPECT_NE(Find(entries, "Update"), nullptr);
}

// Each thread nests its own samples; all of them add into one table.
TEST_F(ProfilerTest, ThreadsNestTheirOwnSamplesIntoOneTable) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) {
        Profiler::BeginSample("work");
        Profiler::BeginSample("step");
        Profiler::EndSample();
        Profiler::EndSample();
      }
    });
  }
  // Joined before the snapshot, so all 4 x 1000 samples of each name are closed and counted.
  for (auto& t : threads) t.join();
  const auto entries = Profiler::Snapshot();
  ASSERT_NE(Find(entries, "work"), nullptr);
  EXPECT_EQ(Find(entries, "work")->calls, 4000);
  EXPECT_EQ(Find(entries, "step")->calls, 4000);
  EXPECT_EQ(Profiler::unmatchedEnds(), 0);
}

}  // namespace
