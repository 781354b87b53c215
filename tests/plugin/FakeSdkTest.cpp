// The fake SDK: realistic default answers, and per entry point scripted answers with
// their text, delay and answering thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Answers.h"

using namespace QuonPluginTest;
using nlohmann::json;

namespace {

// Runs each SDK entry point and collects what it reports through the registered ids. Ready comes
// last in SetUp, so the callbacks are in place before delivery starts.
struct FakeSdkTest : ServicesTest {
  void SetUp() override {
    ServicesTest::SetUp();
    // A null callback removes the registration. Of these ids, 1103 is not registered again below,
    // so it stays without a callback.
    for (int id : {1002, 1005, 1103, 1401, 1801}) P().RegisterStringCallback(id, nullptr);
    P().RegisterStringCallback(1002, OnString<1002>);
    P().RegisterStringCallback(1005, OnString<1005>);
    P().RegisterStringCallback(1401, OnString<1401>);
    P().RegisterStringCallback(1801, OnString<1801>);
    P().RegisterIntCallback(1304, OnInt<1304>);
    Ready();
  }
  void Host(const json& host) { ASSERT_EQ(Control("configure", {{"host", host}}), 1) << P().HostLastError(); }
  // The entry point is looked up by name and cast to the signature given here, so the overload
  // chosen must match its real parameters.
  void Call(const char* entry) { Entry<void (*)()>(entry)(); }
  void Call(const char* entry, const char* param) { Entry<void (*)(const char*)>(entry)(param); }
};

TEST_F(FakeSdkTest, DefaultAnswersAreRealisticRecords) {
  Call("QuickSDK_Login");
  Call("QuickSDK_Pay", R"({"orderId":"o-7","amount":6})");
  Call("AlipaySDK_Pay", "biz_content=...");
  Call("PushSDK_BindTag", "vip");
  Call("PushSDK_ListTag");
  // The answers are checked by position: they arrive in the order of the five calls, and the tag
  // list comes after the tag was bound.
  const auto got = Answers::Get().WaitFor(5);
  ASSERT_EQ(got.size(), 5u);
  const json login = json::parse(got[0].text), pay = json::parse(got[1].text), alipay = json::parse(got[2].text);
  EXPECT_EQ(login["code"], 0);
  EXPECT_FALSE(login["uid"].get<std::string>().empty());
  EXPECT_FALSE(login["token"].get<std::string>().empty());
  EXPECT_EQ(pay["orderId"], "o-7");
  EXPECT_EQ(pay["amount"], 6);
  EXPECT_EQ(alipay["resultStatus"], "9000");
  EXPECT_EQ(json::parse(got[4].text)["tags"], json::array({"vip"}));
  // This one returns its answer directly, so it adds nothing to the collected answers.
  EXPECT_EQ(Entry<int32_t (*)()>("QuickSDK_GetInitResult")(), 0);
}

TEST_F(FakeSdkTest, ScriptedAnswersComeWithTheirTextDelayAndThread) {
  // An entry takes one answer as an object or several as an array; an empty array means no answer.
  // An "id" sends the answer to another callback, here 1801 instead of the 1005 that payments
  // normally report to.
  Host({{"sdk",
         {{"QuickSDK_Login", {{"result", R"({"code":2,"msg":"cancelled"})"}}},
          {"QuickSDK_Pay", json::array({{{"delayMs", 30}, {"thread", "worker"}, {"result", "late"}},
                                        {{"id", 1801}, {"result", "also to push"}}})},
          {"AlipaySDK_Pay", json::array()},
          {"PlaySDK_LoadRewardedSku", {{"result", 3}, {"thread", "worker"}}},
          {"QuickSDK_GetInitResult", {{"result", 1}}}}}});
  Call("QuickSDK_Pay", "{}");
  Call("AlipaySDK_Pay", "x");  // scripted to answer nothing
  Call("QuickSDK_Login");
  Call("PlaySDK_LoadRewardedSku", "sku");
  // Two answers from the payment, one from the login and one from the rewarded SKU make four.
  const auto got = Answers::Get().WaitFor(4);
  ASSERT_EQ(got.size(), 4u);
  std::thread::id pump;
  // The login script names no thread, so its answer shows which thread is the pump. This needs a
  // pass of its own because a worker's answer may arrive before or after it.
  for (const auto& a : got) {
    if (a.id == 1002) {
      EXPECT_EQ(a.text, R"({"code":2,"msg":"cancelled"})");
      pump = a.thread;
    }
  }
  for (const auto& a : got) {
    EXPECT_NE(a.thread, std::this_thread::get_id());
    if (a.id == 1801) {
      EXPECT_EQ(a.text, "also to push");
    }
    if (a.id == 1801) {
      EXPECT_EQ(a.thread, pump);
    }
    if (a.id == 1005) {
      EXPECT_EQ(a.text, "late");
      EXPECT_NE(a.thread, pump);  // a thread of its own
    }
    if (a.id == 1304) {
      EXPECT_EQ(a.text, "3");
    }
    EXPECT_NE(a.id, 1401);
  }
  EXPECT_EQ(Entry<int32_t (*)()>("QuickSDK_GetInitResult")(), 1);
}

TEST_F(FakeSdkTest, AnswersPendingAtUnloadAreDropped) {
  // One answer waits on a worker and the other in the queue, so Unload has to stop both.
  Host({{"sdk", {{"QuickSDK_Login", {{"delayMs", 200}, {"thread", "worker"}}}, {"QuickSDK_Pay", {{"delayMs", 200}}}}}});
  Call("QuickSDK_Login");
  Call("QuickSDK_Pay", "{}");
  P().Unload();
  ASSERT_EQ(Control("reset"), 1);  // joins the worker after its wait was cut short
  // With the worker joined, no answer can come in after this check, so there is no need to wait
  // for one.
  EXPECT_TRUE(Answers::Get().Now().empty());
}

TEST_F(FakeSdkTest, TextThatIsNotUtf8IsAnsweredNotFatal) {
  // The byte FF occurs nowhere in UTF-8, and the C3 below opens a two-byte character that never
  // ends. Each must come back as U+FFFD, whose bytes are EF BF BD.
  Call("PushSDK_BindTag", "vip\xFF");
  P().RegisterStringCallback(46, OnString<46>);
  P().RequestPermission("perm\xC3");
  const auto got = Answers::Get().WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].text.find("vip\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(got[1].text.find("perm\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(FakeSdkTest, BillingFollowsPurchasesUntilConsumed) {
  P().RegisterStringCallback(1303, OnString<1303>);
  P().RegisterStringCallback(1305, OnString<1305>);
  P().RegisterStringCallback(1307, OnString<1307>);
  Call("PlaySDK_LaunchBillingFlow", R"({"productId":"gem"})");
  auto got = Answers::Get().WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  // Consuming needs the token the purchase was given, so it is read from the first answer.
  const std::string token = json::parse(got[0].text)["purchases"][0]["purchaseToken"];
  Call("PlaySDK_QueryPurchases", "inapp");
  Call("PlaySDK_Consume", token.c_str());
  Call("PlaySDK_Consume", token.c_str());
  Call("PlaySDK_QueryPurchases", "inapp");
  // The wait returns the answers from the start of the test, so index 0 is still the purchase and
  // the four later calls are at 1 to 4.
  got = Answers::Get().WaitFor(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(json::parse(got[1].text)["purchases"].size(), 1u);
  EXPECT_EQ(json::parse(got[2].text)["responseCode"], 0);
  EXPECT_EQ(json::parse(got[3].text)["responseCode"], 8);  // no longer owned
  EXPECT_TRUE(json::parse(got[4].text)["purchases"].empty());
}

// No C++ exception leaves an entry point: the caller hears of the failure instead.
TEST_F(FakeSdkTest, AMalformedRequestIsAnsweredWithAnErrorNotThrown) {
  P().RegisterStringCallback(1307, OnString<1307>);
  Call("PlaySDK_LaunchBillingFlow", R"({"productId":5})");
  auto got = Answers::Get().WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  const json answer = json::parse(got[0].text);
  EXPECT_EQ(answer["code"], -1);
  EXPECT_EQ(answer["msg"].get<std::string>().rfind("PlaySDK_LaunchBillingFlow: ", 0), 0u) << answer;
  // The library goes on serving.
  Call("PlaySDK_LaunchBillingFlow", R"({"productId":"gem"})");
  got = Answers::Get().WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(json::parse(got[1].text)["responseCode"], 0);
}

}  // namespace
