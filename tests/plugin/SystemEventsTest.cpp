// The phone's system events as the host raises them through the "app" control.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Answers.h"
#include "TempDir.h"

using namespace QuonPluginTest;
using nlohmann::json;

namespace {

struct SystemEventsTest : ServicesTest {
  void SetUp() override {
    ServicesTest::SetUp();
    P().RegisterVoidCallback(1, OnVoid<1>);
    P().RegisterVoidCallback(3, OnVoid<3>);
    P().RegisterVoidCallback(4, OnVoid<4>);
    P().RegisterVoidCallback(45, OnVoid<45>);
    P().RegisterIntCallback(2, OnInt<2>);
    P().RegisterIntCallback(41, OnInt<41>);
    P().RegisterIntCallback(51, OnInt<51>);
    Ready();
  }
};

TEST_F(SystemEventsTest, EachEventReachesItsIdWithItsArgument) {
  const std::pair<json, std::pair<int, std::string>> cases[] = {
      {{{"event", "background"}}, {1, ""}},
      {{{"event", "foreground"}, {"seconds", 1.25}}, {2, "1250"}},
      {{{"event", "terminate"}}, {3, ""}},
      {{{"event", "memory-warning"}}, {4, ""}},
      {{{"event", "network-change"}}, {45, ""}},
      {{{"event", "keyboard"}, {"height", 700}}, {41, "700"}},
      {{{"event", "key"}, {"code", 82}}, {51, "82"}},
  };
  for (const auto& [args, expected] : cases) ASSERT_EQ(Control("app", args), 1) << args << P().HostLastError();
  const auto got = Answers::Get().WaitFor(std::size(cases));
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, cases[i].second.first) << i;
    EXPECT_EQ(got[i].text, cases[i].second.second) << i;
  }
}

TEST_F(SystemEventsTest, ForegroundWithoutSecondsReportsTheTimeSinceBackground) {
  ASSERT_EQ(Control("app", {{"event", "background"}}), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_EQ(Control("app", {{"event", "background"}}), 1);  // still away since the first
  ASSERT_EQ(Control("app", {{"event", "foreground"}}), 1);
  ASSERT_EQ(Control("app", {{"event", "foreground"}}), 1);  // not away: nothing measured
  const auto got = Answers::Get().WaitFor(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[2].id, 2);
  EXPECT_GE(std::stoi(got[2].text), 60);
  EXPECT_EQ(got[3].text, "0");
}

TEST_F(SystemEventsTest, BadEventsAreRefusedByName) {
  const std::pair<json, const char*> cases[] = {
      {json::object(), "\"event\" must be a string"},
      {{{"event", "sleep"}}, "unknown event \"sleep\""},
      {{{"event", "foreground"}, {"seconds", "soon"}}, "\"seconds\" must be a number"},
      {{{"event", "foreground"}, {"seconds", -1}}, "\"seconds\" must be a number from 0"},
      {{{"event", "keyboard"}}, "\"height\" must be a 32-bit integer"},
      {{{"event", "key"}, {"code", 1.5}}, "\"code\" must be a 32-bit integer"},
  };
  for (const auto& [args, says] : cases) {
    EXPECT_EQ(Control("app", args), 0) << args;
    EXPECT_NE(std::string(P().HostLastError()).find(says), std::string::npos) << P().HostLastError();
  }
  EXPECT_EQ(Query("pendingEvents"), 0);
}

// Waits (bounded against a hang) until the watch has taken `count` more samples.
bool SamplesPass(int64_t count) {
  const int64_t until = Query("watchSamples") + count;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Query("watchSamples") < until) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(SystemEventsTest, MemoryPressureWarnsEachTimeItReachesTheThresholdAndOnCgroupEvents) {
  QuonTest::TempDir dir;
  const std::string pressure = dir / "memory", events = dir / "memory.events";
  const auto write = [](const std::string& path, const std::string& text) { QuonTest::WriteFile(path, text); };
  write(pressure, "some avg10=5.00 avg60=1.00 avg300=0.50 total=100\nfull avg10=40.00 avg60=0 avg300=0 total=9\n");
  write(events, "low 3\nhigh 0\nmax 0\noom 0\noom_kill 0\n");
  ASSERT_EQ(Control("configure", {{"host", {{"memoryPressure", 20}, {"networkChanges", false}}},
                                  {"watchSystem", {{"pressurePath", pressure}, {"memoryEventsPath", events}}}}),
            1)
      << P().HostLastError();
  ASSERT_TRUE(SamplesPass(2));
  EXPECT_TRUE(Answers::Get().Now().empty());  // below the threshold ("full" does not count)
  write(pressure, "some avg10=25.00 avg60=1.00 avg300=0.50 total=100\n");
  ASSERT_EQ(Answers::Get().WaitFor(1).size(), 1u);
  ASSERT_TRUE(SamplesPass(2));
  EXPECT_EQ(Answers::Get().Now().size(), 1u);  // still above: one warning
  write(pressure, "some avg10=2.00 avg60=1.00 avg300=0.50 total=100\n");
  ASSERT_TRUE(SamplesPass(2));
  write(pressure, "some avg10=30.00 avg60=1.00 avg300=0.50 total=100\n");
  ASSERT_EQ(Answers::Get().WaitFor(2).size(), 2u);
  write(events, "low 3\nhigh 1\nmax 0\noom 0\noom_kill 0\n");
  const auto got = Answers::Get().WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  for (const auto& answer : got) EXPECT_EQ(answer.id, 4);
  ASSERT_EQ(Control("configure", {{"watchSystem", false}}), 1);

  const std::pair<json, const char*> bad[] = {
      {{{"host", {{"memoryPressure", 0}}}}, "\"memoryPressure\" must be a percentage"},
      {{{"host", {{"memoryPressure", true}}}}, "\"memoryPressure\" must be a percentage"},
      {{{"host", {{"networkChanges", "yes"}}}}, "\"networkChanges\" must be a boolean"},
      {{{"watchSystem", {{"pressure", "x"}}}}, "unknown key \"watchSystem.pressure\""},
  };
  for (const auto& [args, says] : bad) {
    EXPECT_EQ(Control("configure", args), 0) << args;
    EXPECT_NE(std::string(P().HostLastError()).find(says), std::string::npos) << P().HostLastError();
  }
}

std::atomic<int> g_networkChanges{0};
void OnNetworkChanged() { ++g_networkChanges; }

// In a network namespace of its own, so the host's network stays as it is.
TEST_F(SystemEventsTest, AChangeOfTheInterfacesIsANetworkChange) {
  P().Quit();  // no delivery thread crosses the fork
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
    P().Load();
    P().RegisterVoidCallback(45, OnNetworkChanged);
    P().NotifyLibraryLoaded();
    if (!Control("configure", {{"host", {{"memoryPressure", false}}}, {"watchSystem", true}})) ::_exit(2);
    // The watch listens once its thread runs; bring the loopback up until it hears.
    for (int i = 0; i < 200 && g_networkChanges == 0; ++i) {
      if (std::system(i % 2 ? "ip link set lo down" : "ip link set lo up") != 0) ::_exit(78);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    P().Unload();
    ::_exit(g_networkChanges > 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78)
    GTEST_SKIP() << "no network namespace of its own here (needs CAP_SYS_ADMIN and the ip tool)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "no network change was raised";
}

}  // namespace
