// Device services through NativeApi, network changes, native log lines and the edit
// dialog, against the real plugin.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "NativeFixture.h"
#include "native/binding/AndroidPlugin.h"
#include "native/binding/NativeConverter.h"
#include "native/input/NativeEditDialog.h"

using namespace QuonCore;
using namespace QuonCore::Native;
using namespace QuonNativeTest;
using Input::NativeEditDialog;
using Input::NativeEditTextStyle;
using Text = std::optional<std::string>;

namespace {

// Adds a log capture that is in place before SetUp runs and lasts through TearDown.
struct NativeServicesTest : NativeFixture {
  QuonTest::LogCapture log;
  void TearDown() override {
    // Comes before the base class unloads the native side and resets the plugin, and drops
    // handlers that refer to a finished test's locals.
    NativeEditDialog::Release();
    NativeFixture::TearDown();
  }
};

TEST_F(NativeServicesTest, DeviceRecordsAreReadFromTheLibraryAndEveryHandleReleased) {
  const auto device = NativeApi::GetDeviceInfo();
  ASSERT_TRUE(device);
  EXPECT_FALSE(device->model.empty());
  EXPECT_TRUE(NativeApi::GetNetworkInfo());
  EXPECT_TRUE(NativeApi::GetDeviceState());
  EXPECT_FALSE(NativeApi::GetScreenEdge());
  // Starting at -1 makes a value that was never written fail the checks below.
  int64_t used = -1, avail = -1, total = -1;
  NativeApi::GetMemoryInfo(used, avail, total);
  EXPECT_GT(used, 0);
  EXPECT_GT(total, 0);
  ASSERT_EQ(Control("configure", {{"metaData", {{"SDK_NAME", "渠道"}}}}), 1);
  EXPECT_EQ(NativeApi::GetAppMetaData("SDK_NAME"), "渠道");
  EXPECT_EQ(NativeApi::GetAppMetaData("NONE"), std::nullopt);
  EXPECT_EQ(NativeApi::GetAppMetaData(""), std::nullopt);
  // After all the reads above, no object handle and no character buffer may still be held in the
  // plugin.
  EXPECT_EQ(Query("liveObjects"), 0);
  EXPECT_EQ(Query("pinnedChars"), 0);
}

TEST_F(NativeServicesTest, WithoutTheLibraryRecordsAreNoneAndMemoryValuesStay) {
  NativeLibrary::SetPath("/nonexistent/libandroidplugin.so");
  EXPECT_FALSE(NativeApi::GetDeviceInfo());
  EXPECT_FALSE(NativeApi::GetNetworkInfo());
  int64_t used = 1, avail = 2, total = 3;
  NativeApi::GetMemoryInfo(used, avail, total);
  // Packs the three values into one number: 1 + 20 + 300 = 321, so one check shows that all kept
  // their start values.
  EXPECT_EQ(used + avail * 10 + total * 100, 321);
  // TearDown sends its reset through the same binding, so the plugin has to be back before the
  // test ends.
  UseTestPlugin();
}

TEST_F(NativeServicesTest, ANetworkChangeStoresTheFreshFactsOnTheLibraryThread) {
  EXPECT_EQ(GlobalDefine::networkInfo(), nullptr);
  RaiseAndDeliver(45);
  const auto info = GlobalDefine::networkInfo();
  ASSERT_NE(info, nullptr);  // stored at once, without waiting for a frame
  EXPECT_EQ(info->deviceIp, NativeApi::GetNetworkInfo()->deviceIp);
  // An empty queue shows that the store did not travel through the main thread's actions.
  EXPECT_EQ(CoroutineMgr::PendingActions(), 0);
  EXPECT_EQ(Query("liveObjects"), 0);
}

TEST_F(NativeServicesTest, NativeLogLinesAreWrittenOnTheMainThread) {
  RaiseAndDeliver(52, {"来自插件"});
  // A line without text must pass through the same route without harm.
  RaiseAndDeliver(52, {nullptr});
  // Delivery is complete on the library's thread here, yet nothing is logged until a frame runs
  // the queued action.
  EXPECT_FALSE(log.Contains(Engine::LogType::Log, "来自插件"));
  Frame();
  EXPECT_TRUE(log.Contains(Engine::LogType::Log, "来自插件"));
}

TEST_F(NativeServicesTest, RequestsStoreOneTargetAndSkipTheLibraryWithoutOne) {
  int calls = 0;
  NativeApi::SelectImage(nullptr, 3);
  NativeApi::GetClipboardText(nullptr);
  NativeApi::RequestPermission("", [&](Text) { ++calls; });
  // The empty permission name is turned down before the callback is stored, so no later answer
  // could reach it.
  EXPECT_FALSE(NativeApi::onRequestPermission);
  Frame();
  EXPECT_EQ(Query("pendingEvents"), 0);  // none of them asked the library

  std::vector<Text> got;
  AndroidPlugin::SetClipboardText("first");
  NativeApi::GetClipboardText([&](Text t) { got.push_back("A:" + t.value_or("-")); });
  NativeApi::GetClipboardText([&](Text t) { got.push_back("B:" + t.value_or("-")); });
  // Waits for the plugin's pending events to run out as well, not just for the first answer, so
  // that a second delivery would have been raised by now.
  ASSERT_TRUE(FramesUntil([&] { return !got.empty() && Query("pendingEvents") == 0; }));
  // One more flush and frame give a surplus answer the chance to show up before the count is
  // checked.
  Control("flush");
  Frame();
  // Both requests share one stored target: the second replaces the first, and a single answer uses
  // it up.
  EXPECT_EQ(got, std::vector<Text>{"B:first"});  // only the later target, once
  EXPECT_EQ(calls, 0);
}

TEST_F(NativeServicesTest, EditReportsReachTheHandlersOnTheMainThread) {
  std::vector<std::string> seen;
  std::thread::id thread;
  // Also notes the thread, which is compared with the main thread after the frame.
  NativeEditDialog::onInputCover = [&] { seen.push_back("cover"), thread = std::this_thread::get_id(); };
  NativeEditDialog::onInputTextChanged = [&](Text t) { seen.push_back("text:" + t.value_or("-")); };
  NativeEditDialog::onInputReturn = [&] { seen.push_back("return"); };
  EXPECT_EQ(NativeEditDialog::currentState(), NativeEditDialog::State::Hide);
  ASSERT_EQ(Control("editShow", {{"text", ""}}), 1);
  ASSERT_EQ(Control("editType", {{"text", "你好"}}), 1);
  ASSERT_EQ(Control("editClick", {{"x", 1}, {"y", 2}}), 1);
  ASSERT_EQ(Control("editSubmit"), 1);
  ASSERT_EQ(Control("editDismiss"), 1);
  ASSERT_EQ(Control("flush"), 1);
  // The flush has handed over every report, but the handlers wait for the next frame.
  EXPECT_TRUE(seen.empty());
  Frame();
  // Five host commands lead to three handler calls, in the order in which the commands were given.
  EXPECT_EQ(seen, (std::vector<std::string>{"cover", "text:你好", "return"}));
  EXPECT_EQ(thread, mainThread);
  EXPECT_EQ(NativeEditDialog::currentState(), NativeEditDialog::State::Show);  // hidden reports change nothing
  NativeEditDialog::Hide();
  // Hide only asks for hiding and leaves the state waiting. Release does not wait: it goes
  // straight to Hide and clears the three handlers.
  EXPECT_EQ(NativeEditDialog::currentState(), NativeEditDialog::State::WaitHide);
  NativeEditDialog::Release();
  EXPECT_EQ(NativeEditDialog::currentState(), NativeEditDialog::State::Hide);
  EXPECT_FALSE(NativeEditDialog::onInputCover || NativeEditDialog::onInputTextChanged ||
               NativeEditDialog::onInputReturn);
  EXPECT_EQ(Query("liveObjects"), 0);
}

TEST_F(NativeServicesTest, ATextChangeWithoutAHandlerIsNotConverted) {
  ASSERT_EQ(Control("editShow"), 1);
  ASSERT_EQ(Control("editType", {{"text", "unread"}}), 1);
  ASSERT_EQ(Control("flush"), 1);
  // With no handler set, the text is not even fetched from the library, which saves the conversion
  // and the queued call.
  EXPECT_EQ(Query("charsRequests"), 0);
  EXPECT_EQ(CoroutineMgr::PendingActions(), 1);  // only the shown report
}

TEST_F(NativeServicesTest, StylePropertiesAreKeptAndWrittenWhileTheObjectIsHeld) {
  NativeEditTextStyle style;
  ASSERT_NE(style.ptr(), 0);
  style.set_textColor({1, 0.5f, 0, 1});
  style.set_maxLength(20);
  style.set_passable(true);
  style.set_textSize(18.5f);
  using QuonNativeTest::Query;
  const intptr_t h = style.ptr();
  EXPECT_EQ(NativeConverter::GetIntField(h, "textColorA"), 255);
  EXPECT_EQ(NativeConverter::GetIntField(h, "textColorR"), 255);
  // Colour parts from 0 to 1 are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is
  // written as 127.
  EXPECT_EQ(NativeConverter::GetIntField(h, "textColorG"), 127);
  EXPECT_EQ(NativeConverter::GetIntField(h, "textColorB"), 0);
  EXPECT_EQ(NativeConverter::GetIntField(h, "maxLength"), 20);
  EXPECT_TRUE(NativeConverter::GetBoolField(h, "passable"));
  // 18.5 has an exact float form, so plain equality is enough.
  EXPECT_EQ(NativeConverter::GetFloatField(h, "textSize"), 18.5f);
  // Zero errors means that each field name and type used above matched the plugin's object.
  EXPECT_EQ(Query("fieldErrors"), 0);
  // Gives up the library object. The style itself stays usable: setters then change the C++ value
  // alone, and ptr() is 0.
  style.Dispose();
  EXPECT_EQ(Query("liveObjects"), 0);
  style.set_left(5);  // only the stored value now
  EXPECT_EQ(style.left(), 5);
  EXPECT_EQ(style.ptr(), 0);
}

TEST_F(NativeServicesTest, CallsAfterUnloadAreDroppedEvenWhenAlreadyQueued) {
  int calls = 0;
  NativeApi::SetAppListener([&](int, int) { ++calls; });
  RaiseAndDeliver(1);
  // Makes sure that the listener call is really queued before Unload; otherwise the test would
  // pass without trying the case.
  ASSERT_EQ(CoroutineMgr::PendingActions(), 1);
  NativeApi::Unload();
  // A queued call that looked up the listener only when it ran would find this one, so clearing
  // the listener in Unload would not be enough.
  NativeApi::SetAppListener([&](int, int) { ++calls; });  // even a listener set afterwards
  Frame();
  EXPECT_EQ(calls, 0);
  // Returns to the loaded state that the fixture's TearDown starts from.
  NativeApi::Load();
}

}  // namespace
