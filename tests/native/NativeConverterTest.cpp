#include "native/binding/NativeConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "PluginHost.h"
#include "native/binding/AndroidPlugin.h"
#include "native/binding/CString.h"
#include "native/binding/Utf8.h"

using namespace QuonCore::Native;
using namespace QuonNativeTest;

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

struct NativeConverterTest : ::testing::Test {
  void SetUp() override {
    UseTestPlugin();
    ASSERT_EQ(Control("reset"), 1) << LastError();
  }
  void TearDown() override {
    EXPECT_EQ(Query("liveObjects"), 0) << "a test leaked Java references";
    EXPECT_EQ(Query("pinnedChars"), 0);
    Control("reset");
  }
};

TEST(CStringTest, HoldsANulTerminatedCopyAndNoneIsZero) {
  struct Case {
    std::optional<std::string> text;
    int32_t length;
  };
  const Case cases[] = {{std::nullopt, 0}, {"", 1}, {"abc", 4}, {"中文", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    CString s(c.text);
    EXPECT_EQ(s.length(), c.length);
    EXPECT_EQ(s.ptr() != 0, c.text.has_value());
    if (c.text) {
      EXPECT_EQ(std::memcmp(s.c_str(), c.text->c_str(), c.text->size() + 1), 0);
    }
    s.Dispose();
    EXPECT_EQ(s.ptr(), 0);
    EXPECT_EQ(s.length(), 0);
    s.Dispose();
  }
}

TEST(CStringTest, MovingTransfersOwnership) {
  CString a(std::string("owned"));
  const intptr_t buffer = a.ptr();
  CString b(std::move(a));
  EXPECT_EQ(a.ptr(), 0);
  EXPECT_EQ(a.length(), 0);
  EXPECT_EQ(b.ptr(), buffer);
  a = std::move(b);
  EXPECT_EQ(a.ptr(), buffer);
  EXPECT_EQ(a.length(), 6);
}

TEST(Utf8Test, IllFormedSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"ascii", "ascii"},
      {"中文 €", "中文 €"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // 4-byte sequence
      {"\x80", kFFFD},                          // stray continuation
      {"a\xC3", "a" + kFFFD},                   // cut short at the end
      {"\xE4\xB8", kFFFD},                      // one replacement for the whole prefix
      {"\xE4\xB8" "A", kFFFD + "A"},            // the breaking byte starts over
      {"\xC0\xAF", kFFFD + kFFFD},              // overlong lead, then stray
      {"\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},  // overlong 3-byte form
      {"\xF0\x8F\xBF\xBF", kFFFD + kFFFD + kFFFD + kFFFD},  // overlong 4-byte form
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},  // surrogate
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // past U+10FFFF
      {"\xFF\xFE", kFFFD + kFFFD},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitizeUtf8(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST_F(NativeConverterTest, CStringTextRoundTrips) {
  EXPECT_EQ(NativeConverter::CString2String(static_cast<const char*>(nullptr)), std::nullopt);
  EXPECT_EQ(NativeConverter::CString2String(intptr_t{0}), std::nullopt);
  EXPECT_EQ(NativeConverter::CString2String(""), std::string());
  for (const std::string text : {"", "plain", "中文测试"}) {
    CString c = NativeConverter::String2CString(text);
    EXPECT_EQ(NativeConverter::CString2String(c.ptr()), text);
  }
  EXPECT_EQ(NativeConverter::CString2String("ok\xFF"), "ok" + kFFFD);
}

TEST_F(NativeConverterTest, Native2StringReadsAndHandsBackButKeepsTheHandle) {
  EXPECT_EQ(NativeConverter::Native2String(0), std::nullopt);
  EXPECT_EQ(Query("charsRequests"), 0);  // no library call for 0

  for (const std::string text : {"", "路径/文件"}) {
    const intptr_t s = AndroidPlugin::NewStringUTF(text.c_str());
    EXPECT_EQ(NativeConverter::Native2String(s), text);  // "" stays "", not none
    EXPECT_EQ(Query("pinnedChars"), 0);
    EXPECT_EQ(Query("localRefs", {{"handle", s}}), 1);
    AndroidPlugin::DeleteLocalRef(s);
  }
  const intptr_t array = NewObjectArray(1);
  EXPECT_EQ(NativeConverter::Native2String(array), std::nullopt);
  AndroidPlugin::DeleteLocalRef(array);
}

TEST_F(NativeConverterTest, ArrayAccessChecksBoundsBeforeAskingForElements) {
  EXPECT_EQ(NativeConverter::GetArrayLength(0), 0);
  EXPECT_EQ(NativeConverter::GetObjectAtIndex(0, 0), 0);

  const intptr_t array = NewObjectArray(2);
  const intptr_t s = AndroidPlugin::NewStringUTF("元素");
  SetObjectArrayElement(array, 1, s);
  AndroidPlugin::DeleteLocalRef(s);
  EXPECT_EQ(NativeConverter::GetArrayLength(array), 2);

  const int64_t before = Query("elementRequests");
  EXPECT_EQ(NativeConverter::GetObjectAtIndex(array, -1), 0);
  EXPECT_EQ(NativeConverter::GetObjectAtIndex(array, 2), 0);
  EXPECT_EQ(Query("elementRequests"), before);

  EXPECT_EQ(NativeConverter::GetObjectAtIndex(array, 0), 0);
  const intptr_t element = NativeConverter::GetObjectAtIndex(array, 1);
  EXPECT_EQ(NativeConverter::Native2String(element), "元素");
  EXPECT_EQ(Query("globalRefs", {{"handle", element}}), 1);
  AndroidPlugin::DeleteGlobalRef(element);
  AndroidPlugin::DeleteLocalRef(array);
}

}  // namespace
