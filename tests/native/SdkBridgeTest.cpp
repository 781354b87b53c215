// The SDK bridges and facades over the fake SDK: targets, argument forms, the
// hand-off of answers raised on the library's threads, and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NativeFixture.h"
#include "native/sdk/AlipayApi.h"
#include "native/sdk/AlipaySDKPlugin.h"
#include "native/sdk/HSApi.h"
#include "native/sdk/HSSDKPlugin.h"
#include "native/sdk/IosApis.h"
#include "native/sdk/PlaySDKPlugin.h"
#include "native/sdk/PushApi.h"
#include "native/sdk/PushSDKPlugin.h"
#include "native/sdk/QuickApi.h"
#include "native/sdk/QuickSDKPlugin.h"

using namespace QuonCore;
using namespace QuonCore::Native::Android;
using namespace QuonNativeTest;
using Text = std::optional<std::string>;
using nlohmann::json;

namespace {

struct SdkBridgeTest : NativeFixture {
  // Scripts the fake SDK. Under "sdk", an entry point's name maps to one answer or an array of
  // answers, each with optional result, thread and delayMs. A failed ASSERT_EQ only leaves this
  // helper, and the calling test goes on.
  void Host(const json& host) { ASSERT_EQ(Control("configure", {{"host", host}}), 1) << LastError(); }
};

TEST_F(SdkBridgeTest, QuickSdkCallbackNamesAreExact) {
  Api::Android::QuickApi::SetCallback("pay", [](Text) {});
  // The name differs from the real one by case alone and is ignored; the absent name below is
  // ignored as well.
  EXPECT_FALSE(QuickSDKPlugin::onPay);
  Api::Android::QuickApi::SetCallback(std::nullopt, [](Text) {});
  Api::Android::QuickApi::SetCallback("Pay", [](Text) {});
  EXPECT_TRUE(QuickSDKPlugin::onPay);
  for (const char* name : {"Init", "Login", "Logout", "SwitchAccount", "Exit"}) {
    Api::Android::QuickApi::SetCallback(name, [](Text) {});
  }
  EXPECT_TRUE(QuickSDKPlugin::onInit && QuickSDKPlugin::onSwitchAccount && QuickSDKPlugin::onExit);
}

TEST_F(SdkBridgeTest, EmptyTextMakesNoLibraryCallAndResultsAreReleased) {
  // Makes the library return 0 for this one getter, to tell "no text" apart from the ordinary
  // results checked later.
  Host({{"sdk", {{"HSSDK_GetOaid", {{"result", nullptr}}}}}});
  Api::Android::HSApi::Pay("");
  Api::Android::HSApi::Pay(std::nullopt);
  Api::Android::QuickApi::Pay("");
  EXPECT_FALSE(Api::Android::HSApi::HasFunction(""));
  // Without the flush, an answer still on its way could be mistaken for a call that was never
  // made.
  ASSERT_EQ(Control("flush"), 1);
  EXPECT_EQ(Query("pendingEvents"), 0);                     // the fake SDK answers every call it receives
  EXPECT_EQ(Api::Android::HSApi::GetOaid(), std::nullopt);  // 0 from the library
  EXPECT_EQ(Api::Android::QuickApi::GetOaid()->size(), 36u);
  EXPECT_EQ(Api::Android::HSApi::GetGameId(), "quon-desktop");
  // The texts returned by the getters above came through library handles, and none of those may
  // remain.
  EXPECT_EQ(Query("liveObjects"), 0);
}

TEST_F(SdkBridgeTest, AnswersFromLibraryAndWorkerThreadsArriveOnTheMainThread) {
  // Covers an answer from a worker thread with and without delay, and an array, which gives
  // several answers to one call. Login twice and three push answers make the five results awaited
  // below.
  Host({{"sdk",
         {{"QuickSDK_Login", {{"thread", "worker"}, {"delayMs", 5}}},
          {"HSSDK_Login", {{"thread", "worker"}}},
          {"PushSDK_TurnOn", json::array({{{"thread", "worker"}}, {{"thread", "library"}}, {{"delayMs", 3}}})}}}});
  std::vector<std::string> got;
  std::vector<std::thread::id> threads;
  auto record = [&](const char* tag) {
    // The tag is copied because the parameter is gone once record returns. The two lists are
    // captured by reference and live until the end of the test.
    return [&, tag](Text t) {
      got.push_back(std::string(tag) + (t && t->find("\"code\":0") != std::string::npos ? " ok" : " ?"));
      threads.push_back(std::this_thread::get_id());
    };
  };
  Api::Android::QuickApi::SetCallback("Login", record("quick"));
  Api::Android::HSApi::SetCallback("Login", record("hs"));
  Api::Android::PushApi::SetCallback(record("push"));
  Api::Android::QuickApi::Login();
  Api::Android::HSApi::Login();
  Api::Android::PushApi::TurnOn();
  ASSERT_TRUE(FramesUntil([&] { return got.size() == 5; }));
  // Worker threads and delays leave the order of arrival open, so only the set of answers is
  // compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"hs ok", "push ok", "push ok", "push ok", "quick ok"}));
  for (const auto& t : threads) EXPECT_EQ(t, mainThread);
  EXPECT_TRUE(QuickSDKPlugin::onLogin);  // kept after a call
}

TEST_F(SdkBridgeTest, ManyAnswersFromManyThreadsAllArriveOnceOnTheMainThread) {
  json answers = json::array();
  for (int i = 0; i < 60; ++i) {
    // Alternates the raising thread and spreads the delays over 0 to 6 ms, so that answers
    // overtake one another.
    answers.push_back({{"result", std::to_string(i)}, {"thread", i % 2 ? "worker" : "library"}, {"delayMs", i % 7}});
  }
  Host({{"sdk", {{"PushSDK_CheckStatus", answers}}}});
  std::vector<int> got;
  bool offMain = false;
  Api::Android::PushApi::SetCallback([&](Text t) {
    // A missing text turns into -1, which matches none of the expected numbers.
    got.push_back(std::stoi(t.value_or("-1")));
    offMain = offMain || std::this_thread::get_id() != mainThread;
  });
  for (int round = 0; round < 3; ++round) Api::Android::PushApi::CheckStatus();
  ASSERT_TRUE(FramesUntil([&] { return got.size() == 180; }));
  std::sort(got.begin(), got.end());
  // Three rounds send each number from 0 to 59 three times, so after sorting position i holds i /
  // 3: positions 0 to 2 hold 0, and position 179 holds 59. A lost or doubled answer would shift
  // the rest.
  for (int i = 0; i < 180; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], i / 3) << i;
  EXPECT_FALSE(offMain);
  EXPECT_EQ(Query("liveObjects"), 0);
}

TEST_F(SdkBridgeTest, AlipayDeliversOnceAndPlaySdkBoolsAreTruthValues) {
  std::vector<Text> paid;
  Api::Android::AlipayApi::Pay([&](Text t) { paid.push_back(t); }, "");
  EXPECT_FALSE(AlipaySDKPlugin::onPay);  // empty text: nothing stored
  Api::Android::AlipayApi::Pay([&](Text t) { paid.push_back(t); }, "order");
  // Comes in addition to the answer that the fake SDK gives to Pay itself, so two results compete
  // for one stored callback.
  RaiseAndDeliver(1401, {"second"});  // a second result for the same payment
  std::vector<bool> connected;
  PlaySDKPlugin::onCheckConnected = [&](bool b) { connected.push_back(b); };
  // Any nonzero argument has to become true, not just 1, hence the 2.
  RaiseAndDeliver(1308, {2});
  RaiseAndDeliver(1308, {0});
  ASSERT_TRUE(FramesUntil([&] { return paid.size() == 1 && connected.size() == 2; }));
  // Gives the second payment result time to arrive before the count is checked again.
  Control("flush");
  Frame();
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_NE(paid[0]->find("9000"), std::string::npos);  // the fake SDK's answer came first
  // The callback is cleared when it is used, unlike the login callbacks, which stay set after an
  // answer.
  EXPECT_FALSE(AlipaySDKPlugin::onPay);
  EXPECT_EQ(connected, (std::vector<bool>{true, false}));
}

TEST_F(SdkBridgeTest, ResultsWithoutATargetAreNeitherConvertedNorQueuedAndUnloadDropsTargets) {
  RaiseAndDeliver(1002, {"nobody waits"});
  RaiseAndDeliver(1304, {1});
  // Whether a target exists is decided on the library's thread, before anything is queued;
  // otherwise an empty action would be waiting here.
  EXPECT_EQ(CoroutineMgr::PendingActions(), 0);
  // Sets one target in each of the five bridges, since Unload has to clear them all and a
  // forgotten one would keep its captures alive.
  QuickSDKPlugin::onLogin = [](Text) {};
  HSSDKPlugin::onPay = [](Text) {};
  PlaySDKPlugin::onSignOut = [] {};
  AlipaySDKPlugin::onPay = [](Text) {};
  PushSDKPlugin::onCallback = [](Text) {};
  Native::NativeApi::Unload();
  EXPECT_FALSE(QuickSDKPlugin::onLogin || HSSDKPlugin::onPay || PlaySDKPlugin::onSignOut || AlipaySDKPlugin::onPay ||
               PushSDKPlugin::onCallback);
  // TearDown unloads once more, so the native side is loaded again first.
  Native::NativeApi::Load();
}

TEST(IosSdkApisTest, TheTwinsAreInert) {
  // These calls run without the fixture, so no player or scheduler is prepared for them. Each one
  // gives its fixed "nothing" value: -1, no text or false.
  EXPECT_EQ(Api::iOS::QuickApi::GetInitResult(), -1);
  EXPECT_EQ(Api::iOS::QuickApi::GetChannelType(), -1);
  EXPECT_EQ(Api::iOS::HSApi::GetGameId(), std::nullopt);
  EXPECT_FALSE(Api::iOS::HSApi::IsSendAppStore());
  EXPECT_FALSE(Api::iOS::PushApi::IsChannelOpened());
  EXPECT_EQ(Api::iOS::PushApi::GetInitResult(), -1);
}

}  // namespace
