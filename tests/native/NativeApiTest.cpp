/*
 * Exercises the native bridge from the library's callbacks to the handlers on the main thread. A
 * typical test sets a handler on NativeApi, calls RaiseAndDeliver, which returns once the
 * library's thread has delivered the event, and then calls Frame so that the scheduler runs what
 * the callback queued. Checks between those two steps show what happened on the library's thread,
 * checks after Frame what the main thread did. The handlers are static and capture a test's locals
 * by reference, so the fixture's Unload has to clear them afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "NativeFixture.h"
#include "PluginHost.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "native/NativeApi.h"

using namespace QuonCore;
using namespace QuonCore::Native;
using namespace QuonNativeTest;
using nlohmann::json;

namespace {

using Text = std::optional<std::string>;

// Written by the hook on the library's thread, read after RaiseAndDeliver has waited for the
// delivery. It is global because the hook slot holds a plain function pointer, which cannot
// capture a local.
std::thread::id g_hookThread;
void RecordHookThread() { g_hookThread = std::this_thread::get_id(); }

struct NativeApiTest : NativeFixture {};

TEST_F(NativeApiTest, LoadRegistersEveryIdWithItsKind) {
  // Kind numbers follow the registration entry points: Void 0, Bool 1, Int 2, Float2 5, String 7, Object 8.
  const std::pair<int, int> registered[] = {
      {51, 2},   {52, 7},   {1, 0},    {2, 2},    {3, 0},    {4, 0},    {31, 8},   {32, 8},   {33, 8},
      {34, 0},   {35, 0},   {36, 0},   {37, 5},   {39, 8},   {40, 2},   {41, 2},   {42, 7},   {43, 7},
      {44, 7},   {45, 0},   {46, 7},   {1001, 7}, {1002, 7}, {1003, 7}, {1004, 7}, {1005, 7}, {1006, 7},
      {1101, 7}, {1102, 7}, {1103, 7}, {1104, 7}, {1301, 7}, {1302, 7}, {1303, 7}, {1304, 2}, {1305, 7},
      {1306, 2}, {1307, 7}, {1308, 1}, {1309, 7}, {1310, 7}, {1311, 7}, {1312, 0}, {1401, 7}, {1801, 7}};
  for (const auto& [id, kind] : registered) EXPECT_EQ(Query("registeredKind", {{"id", id}}), kind) << id;
  // These ids lie in the gaps and just past the ends of the registered groups; -1 is the answer
  // for an id without a registration, so a stray extra one fails here.
  for (int id : {0, 5, 38, 47, 53, 1000, 1007, 1201, 1313, 1402, 1802}) {
    EXPECT_EQ(Query("registeredKind", {{"id", id}}), -1) << id;
  }
}

TEST_F(NativeApiTest, ListenerEventsReachTheMainThreadOnTheNextFrame) {
  struct Case {
    int id;
    json args;
    // Event and argument the listener should get; nullopt when the callback must queue nothing.
    std::optional<std::pair<int, int>> expected;
  };
  // Id 51 carries a key code that picks the event: 4 gives back and 82 gives menu, both with
  // argument 0, while 24 is dropped. Id 2 hands its own argument on, here 1500.
  const Case cases[] = {
      {1, json::array(), std::pair{NativeEvent::EVENT_ENTER_BACKGROUND, 0}},
      {2, {1500}, std::pair{NativeEvent::EVENT_ENTER_FOREGROUND, 1500}},
      {3, json::array(), std::pair{NativeEvent::EVENT_TERMINATE, 0}},
      {4, json::array(), std::pair{NativeEvent::EVENT_MEMORY_WARNING, 0}},
      {51, {4}, std::pair{NativeEvent::EVENT_ANDROID_BACK, 0}},
      {51, {82}, std::pair{NativeEvent::EVENT_ANDROID_MENU, 0}},
      {51, {24}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::pair<int, int>> calls;
    std::thread::id thread;
    NativeApi::SetAppListener([&](int event, int arg) {
      calls.emplace_back(event, arg);
      thread = std::this_thread::get_id();
    });
    RaiseAndDeliver(c.id, c.args);
    EXPECT_TRUE(calls.empty());  // never on the library's thread
    EXPECT_EQ(CoroutineMgr::PendingActions(), c.expected ? 1 : 0);
    // The second frame would add a second entry to calls if the queued action were run again.
    Frame();
    Frame();
    if (c.expected) {
      EXPECT_EQ(calls, std::vector{*c.expected});
      EXPECT_EQ(thread, mainThread);
    } else {
      EXPECT_TRUE(calls.empty());
    }
    EXPECT_TRUE(NativeApi::appListener);  // not one-shot
  }
}

TEST_F(NativeApiTest, ListenerEventsNeedAListenerWhenRaisedAndWhenRun) {
  RaiseAndDeliver(1);
  EXPECT_EQ(CoroutineMgr::PendingActions(), 0);

  int calls = 0;
  NativeApi::SetAppListener([&](int, int) { ++calls; });
  RaiseAndDeliver(51, {4});
  // The event was queued while a listener was set. Removing it before the frame shows that the
  // action looks the listener up when it runs instead of keeping a copy.
  NativeApi::SetAppListener(nullptr);
  Frame();
  EXPECT_EQ(calls, 0);
}

TEST_F(NativeApiTest, SynchronousHooksRunOnTheLibraryThreadAtOnce) {
  NativeApi::onEnterBackgroundCallback = RecordHookThread;
  // Cleared first, so that a value other than the default id proves the hook ran. No frame
  // follows, because the hook must not wait for one.
  g_hookThread = {};
  RaiseAndDeliver(1);
  EXPECT_NE(g_hookThread, std::thread::id());
  EXPECT_NE(g_hookThread, mainThread);
  NativeApi::Unload();
  EXPECT_EQ(NativeApi::onEnterBackgroundCallback.load(), &RecordHookThread);  // left as it is
  // Neither Unload nor TearDown resets the hook, so it would still fire in later tests.
  NativeApi::onEnterBackgroundCallback = nullptr;
}

// The one-shot results: converted on the library's thread, delivered once.
struct OneShot {
  int id;
  // Points at the static slot itself, so that the loops can set it and see it emptied.
  NativeTarget<void(Text)>* target;
};
const OneShot kTextResults[] = {
    {32, &NativeApi::onGetClipboardText}, {39, &NativeApi::onScanQRCode},      {42, &NativeApi::onCropImage},
    {43, &NativeApi::onPhotograph},       {44, &NativeApi::onCheckPermission}, {46, &NativeApi::onRequestPermission},
};

TEST_F(NativeApiTest, TextResultsAreDeliveredOnceAndClearTheirTarget) {
  for (const auto& r : kTextResults) {
    SCOPED_TRACE(r.id);
    std::vector<Text> got;
    *r.target = [&](Text text) { got.push_back(std::move(text)); };
    RaiseAndDeliver(r.id, {"结果 1"});
    // Raised before any frame, while the target is still set; a frame in between would have
    // cleared it and left nothing for the second result to miss.
    RaiseAndDeliver(r.id, {"结果 2"});
    EXPECT_TRUE(got.empty());
    Frame();
    EXPECT_EQ(got, std::vector<Text>{"结果 1"});  // the second result finds no target
    EXPECT_FALSE(*r.target);
    EXPECT_EQ(Query("liveObjects"), 0);
  }
}

TEST_F(NativeApiTest, ResultsWithoutAPendingTargetAreNeitherConvertedNorQueued) {
  for (const auto& r : kTextResults) RaiseAndDeliver(r.id, {"unwanted"});
  RaiseAndDeliver(40, {1});
  EXPECT_EQ(Query("charsRequests"), 0);  // the Java strings of ids 32 and 39 were never read
  EXPECT_EQ(CoroutineMgr::PendingActions(), 0);
}

TEST_F(NativeApiTest, AlertClickDeliversTheButtonIndexOnce) {
  std::vector<int> got;
  NativeApi::onAlertClick = [&](int index) { got.push_back(index); };
  RaiseAndDeliver(40, {2});
  RaiseAndDeliver(40, {0});
  Frame();
  EXPECT_EQ(got, std::vector<int>{2});
  EXPECT_FALSE(NativeApi::onAlertClick);
}

TEST_F(NativeApiTest, ATargetSetFromItsOwnResultHandlerStays) {
  int second = 0;
  // The slot has to be emptied before the handler is called. Clearing it afterwards would wipe out
  // the new handler that this one installs.
  NativeApi::onAlertClick = [&](int) { NativeApi::onAlertClick = [&](int) { ++second; }; };
  RaiseAndDeliver(40, {0});
  Frame();
  ASSERT_TRUE(NativeApi::onAlertClick);
  RaiseAndDeliver(40, {1});
  Frame();
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(NativeApi::onAlertClick);
}

TEST_F(NativeApiTest, ImageSelectionConvertsEveryElementAndReleasesIt) {
  struct Case {
    json handle;  // what the library passes: a string array, an empty one, or 0
    std::optional<NativeApi::StringArray> expected;
  };
  // A null element becomes nullopt while "" stays an empty string. An empty array and a null
  // handle both give nullopt for the whole result.
  const Case cases[] = {
      {json::array({"/sdcard/一.png", nullptr, ""}), NativeApi::StringArray{"/sdcard/一.png", std::nullopt, ""}},
      {json::array(), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle.dump());
    std::vector<std::optional<NativeApi::StringArray>> got;
    NativeApi::onSelectImage = [&](std::optional<NativeApi::StringArray> images) { got.push_back(std::move(images)); };
    // The outer array makes the handle the event's single argument; without it the strings
    // themselves would count as arguments.
    RaiseAndDeliver(31, json::array({c.handle}));
    EXPECT_EQ(Query("liveObjects"), 0);  // elements released by the handler, the array by the library
    Frame();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.expected);
    EXPECT_FALSE(NativeApi::onSelectImage);
  }
  // Queued even with nobody waiting; the closure then finds no target.
  RaiseAndDeliver(31, json::array({json::array({"x"})}));
  EXPECT_EQ(CoroutineMgr::PendingActions(), 1);
  Frame();
  EXPECT_EQ(CoroutineMgr::PendingActions(), 0);
}

TEST_F(NativeApiTest, KeyboardHeightAboveAQuarterOfTheScreenIsStoredAtOnce) {
  GlobalDefine::UpdateScreenSize(1920, 1080);  // landscape: height 1080, a quarter is 270
  // Starting from 0 tells an ignored height from a stored one. The comparison is strict: 270
  // leaves 0, 271 is kept, and no frame is needed.
  GlobalDefine::set_keyboardHeight(0);
  RaiseAndDeliver(41, {270});
  EXPECT_EQ(GlobalDefine::keyboardHeight(), 0);
  RaiseAndDeliver(41, {271});
  EXPECT_EQ(GlobalDefine::keyboardHeight(), 271);
  EXPECT_EQ(CoroutineMgr::PendingActions(), 0);
}

TEST_F(NativeApiTest, UnloadClearsTheListenerAndTargetsAndLaterEventsAreLost) {
  int calls = 0;
  NativeApi::SetAppListener([&](int, int) { ++calls; });
  NativeApi::onScanQRCode = [&](Text) { ++calls; };
  NativeApi::onAlertClick = [&](int) { ++calls; };
  NativeApi::onCheckMute = [&](bool) { ++calls; };
  NativeApi::onOpenUrl = [&](Text) { ++calls; };
  NativeApi::onSelectImage = [&](std::optional<NativeApi::StringArray>) { ++calls; };
  // TearDown calls Unload again, so a second call has to be harmless.
  NativeApi::Unload();
  EXPECT_FALSE(NativeApi::appListener);
  EXPECT_FALSE(NativeApi::onScanQRCode);
  EXPECT_FALSE(NativeApi::onAlertClick);
  EXPECT_FALSE(NativeApi::onCheckMute);
  EXPECT_FALSE(NativeApi::onOpenUrl);
  EXPECT_FALSE(NativeApi::onSelectImage);
  // Control is used directly because RaiseAndDeliver asserts that the raise returns 1.
  EXPECT_EQ(Control("raise", {{"id", 1}}), 0);  // the library drops events after Unload
  Frame();
  EXPECT_EQ(calls, 0);
}

TEST_F(NativeApiTest, EventsBeforeTheSchedulerExistsAreLost) {
  CoroutineMgr::Release();
  int calls = 0;
  // With a listener set, the missing scheduler is the only reason left for the loss. Init then
  // shows that the event was dropped and not kept for later.
  NativeApi::SetAppListener([&](int, int) { ++calls; });
  RaiseAndDeliver(4);
  CoroutineMgr::Init();
  Frame();
  EXPECT_EQ(calls, 0);
}

}  // namespace
