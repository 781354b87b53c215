/*
 * Checks how the plugin counts references to the strings and arrays it hands out as integer
 * handles. An object stays alive while a local reference, a global reference or an array slot
 * holds it, and pinned characters are counted separately. Most checks ask the library for its own
 * counts, so a reference leaked or released twice shows up as a wrong number.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "PluginLibrary.h"

using namespace QuonPluginTest;

namespace {

struct ObjectTableTest : PluginTest {};

TEST_F(ObjectTableTest, StringsKeepTheirBytesThroughTheTable) {
  // The last text is not valid UTF-8 and must still come back byte for byte.
  const std::vector<std::string> texts = {"", "plain", "中文测试", std::string("stray \xFF byte")};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const intptr_t s = P().NewStringUTF(text.c_str());
    ASSERT_NE(s, 0);
    EXPECT_EQ(LocalRefs(s), 1);
    const char* chars = P().GetStringUTFChars(s);
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(std::string(chars), text);
    // The length is in bytes, not characters: the four Chinese characters take three bytes each
    // and give 12.
    EXPECT_EQ(P().GetCStringLength(chars), static_cast<int32_t>(text.size()));
    EXPECT_EQ(Query("pinnedChars"), 1);
    P().ReleaseStringUTFChars(s, chars);
    EXPECT_EQ(Query("pinnedChars"), 0);
    P().DeleteLocalRef(s);
    EXPECT_EQ(Query("liveObjects"), 0);
  }
}

TEST_F(ObjectTableTest, AnObjectLivesWhileAnyReferenceRemains) {
  const intptr_t s = P().NewStringUTF("kept");
  // Taking a global reference returns the same handle and only raises its count.
  EXPECT_EQ(P().NewGlobalRef(s), s);
  P().DeleteLocalRef(s);
  P().DeleteLocalRef(s);  // no local reference left: ignored, the global one still holds it
  EXPECT_EQ(GlobalRefs(s), 1);
  // 0 means the object is alive without such a reference; -1, as below, means the handle no longer
  // names an object.
  EXPECT_EQ(LocalRefs(s), 0);
  // Characters pinned before the last release outlive the object itself.
  const char* chars = P().GetStringUTFChars(s);
  P().DeleteGlobalRef(s);
  EXPECT_EQ(Query("liveObjects"), 0);
  EXPECT_STREQ(chars, "kept");
  P().ReleaseStringUTFChars(s, chars);
  EXPECT_EQ(Query("pinnedChars"), 0);
  EXPECT_EQ(P().GetStringUTFChars(s), nullptr);
  EXPECT_EQ(GlobalRefs(s), -1);
}

TEST_F(ObjectTableTest, ZeroAndUnknownHandlesAreHarmless) {
  const intptr_t live = P().NewStringUTF("live");
  // Only one object exists at this point, so the next number up belongs to none.
  const intptr_t unknown = live + 1;
  for (intptr_t h : {intptr_t{0}, unknown}) {
    P().DeleteGlobalRef(h);
    P().DeleteLocalRef(h);
    EXPECT_EQ(P().NewGlobalRef(h), 0);
    EXPECT_EQ(P().GetStringUTFChars(h), nullptr);
    EXPECT_EQ(P().GetArrayLength(h), 0);
    EXPECT_EQ(P().GetObjectArrayElement(h, 0), 0);
    // Storing into something that is no array must not take a reference to live either; its count
    // is checked at the end.
    P().SetObjectArrayElement(h, 0, live);
    P().ReleaseStringUTFChars(h, "not pinned");
  }
  EXPECT_EQ(P().NewStringUTF(nullptr), 0);
  EXPECT_EQ(P().GetCStringLength(nullptr), 0);
  EXPECT_EQ(P().GetArrayLength(live), 0);  // a string is not an array
  EXPECT_EQ(P().NewObjectArray(-1), 0);
  EXPECT_EQ(Query("liveObjects"), 1);
  EXPECT_EQ(LocalRefs(live), 1);
}

TEST_F(ObjectTableTest, ArraysHoldTheirElementsAndHandOutGlobalReferences) {
  const intptr_t array = P().NewObjectArray(3);
  const intptr_t first = P().NewStringUTF("first");
  const intptr_t second = P().NewStringUTF("second");
  P().SetObjectArrayElement(array, 1, first);
  P().DeleteLocalRef(first);
  // The three are the array, first and second.
  EXPECT_EQ(Query("liveObjects"), 3);  // first survives inside the array

  EXPECT_EQ(P().GetArrayLength(array), 3);
  EXPECT_EQ(P().GetObjectArrayElement(array, 0), 0);
  EXPECT_EQ(P().GetObjectArrayElement(array, -1), 0);
  EXPECT_EQ(P().GetObjectArrayElement(array, 3), 0);
  const intptr_t element = P().GetObjectArrayElement(array, 1);
  EXPECT_EQ(element, first);
  // This one reference belongs to the element just fetched; the array's own hold is not counted in
  // it.
  EXPECT_EQ(GlobalRefs(element), 1);
  P().DeleteGlobalRef(element);

  // Replacing a slot lets go of the previous element.
  P().SetObjectArrayElement(array, 1, second);
  // The slot was the last thing holding first, so replacing it ends the object.
  EXPECT_EQ(GlobalRefs(first), -1);
  P().DeleteLocalRef(second);
  // Frees second as well, since by now only the array holds it.
  P().DeleteLocalRef(array);
  EXPECT_EQ(Query("liveObjects"), 0);
}

// Eight threads run 500 rounds each on objects of their own, so the 4000 rounds share nothing but
// the table. Any text that comes back different, or any count left over, points to the table's
// locking.
TEST_F(ObjectTableTest, ConcurrentUseLeavesNothingBehind) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        const intptr_t array = P().NewObjectArray(1);
        const intptr_t s = P().NewStringUTF(text.c_str());
        P().SetObjectArrayElement(array, 0, s);
        // From here the array alone keeps the string alive until the element is fetched.
        P().DeleteLocalRef(s);
        const intptr_t element = P().GetObjectArrayElement(array, 0);
        const char* chars = P().GetStringUTFChars(element);
        if (text != chars) ADD_FAILURE() << text << " came back as " << chars;
        P().ReleaseStringUTFChars(element, chars);
        P().DeleteGlobalRef(element);
        P().DeleteLocalRef(array);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Query("liveObjects"), 0);
  EXPECT_EQ(Query("pinnedChars"), 0);
}

TEST_F(ObjectTableTest, DeviceFactsComeFromTheConfiguration) {
  EXPECT_EQ(P().GetInternalStoragePath(), 0);
  EXPECT_EQ(P().GetKeyboardHeight(), 0);

  ASSERT_EQ(Control("configure", {{"internalStoragePath", "/data/用户"}, {"keyboardHeight", 700}}), 1);
  const intptr_t path = P().GetInternalStoragePath();
  ASSERT_NE(path, 0);
  // Each call hands the caller a global reference, which is released below.
  EXPECT_EQ(GlobalRefs(path), 1);
  const char* chars = P().GetStringUTFChars(path);
  EXPECT_STREQ(chars, "/data/用户");
  P().ReleaseStringUTFChars(path, chars);
  P().DeleteGlobalRef(path);
  EXPECT_EQ(Query("liveObjects"), 0);
  EXPECT_EQ(P().GetKeyboardHeight(), 700);

  // A bad configuration changes nothing, not even its valid keys.
  EXPECT_EQ(Control("configure", {{"keyboardHeight", 10}, {"keyboardHieght", 20}}), 0);
  EXPECT_NE(std::string(P().HostLastError()).find("keyboardHieght"), std::string::npos);
  EXPECT_EQ(Control("configure", {{"keyboardHeight", "tall"}}), 0);
  EXPECT_EQ(P().GetKeyboardHeight(), 700);

  // A null clears the setting, and the path is then reported as handle 0 again.
  ASSERT_EQ(Control("configure", {{"internalStoragePath", nullptr}}), 1);
  EXPECT_EQ(P().GetInternalStoragePath(), 0);
}

}  // namespace
