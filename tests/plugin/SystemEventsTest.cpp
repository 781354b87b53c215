// The phone's system events as the host raises them through the "app" control.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Answers.h"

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

}  // namespace
