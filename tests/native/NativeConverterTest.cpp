/*
 * Checks the conversions between C++ values and the handles and buffers of the Java side: owned C
 * strings, UTF-8 repair, Java strings, arrays and fields, and tables of string pointers. Results
 * are compared directly, while counters queried from the test plugin show what values cannot:
 * references still alive, buffers not handed back, and calls that should have been stopped early.
 * NativeConverterTest resets the plugin around each test and expects no live object at the end, so
 * a test must delete every reference it creates. FieldsTest adds a class and an instance on top of
 * that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "PluginHost.h"
#include "native/binding/AndroidPlugin.h"
#include "native/binding/CString.h"
#include "native/binding/NativeConverter.h"
#include "native/binding/Utf8.h"

using namespace QuonCore::Native;
using namespace QuonNativeTest;

namespace {

// U+FFFD, the replacement character, in its three-byte UTF-8 form.
const std::string kFFFD = "\xEF\xBF\xBD";

struct NativeConverterTest : ::testing::Test {
  void SetUp() override {
    UseTestPlugin();
    // The assertion is fatal, so the test body does not run if the plugin could not be reset.
    ASSERT_EQ(Control("reset"), 1) << LastError();
  }
  void TearDown() override {
    // Checked before the reset, so that a leak is charged to the test that caused it.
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
  // The length counts bytes including the terminator: "abc" gives 3 + 1 = 4, and two characters of
  // three bytes each give 6 + 1 = 7. An empty text is therefore 1, which keeps it apart from none
  // at 0.
  const Case cases[] = {{std::nullopt, 0}, {"", 1}, {"abc", 4}, {"中文", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    CString s(c.text);
    EXPECT_EQ(s.length(), c.length);
    EXPECT_EQ(s.ptr() != 0, c.text.has_value());
    if (c.text) {
      // The extra byte brings the terminator into the comparison.
      EXPECT_EQ(std::memcmp(s.c_str(), c.text->c_str(), c.text->size() + 1), 0);
    }
    s.Dispose();
    EXPECT_EQ(s.ptr(), 0);
    EXPECT_EQ(s.length(), 0);
    // Disposing a second time must be harmless, since the first call has already zeroed the
    // pointer and the length.
    s.Dispose();
  }
}

TEST(CStringTest, MovingTransfersOwnership) {
  CString a(std::string("owned"));
  const intptr_t buffer = a.ptr();
  CString b(std::move(a));
  // The source has to let go of the buffer, or two objects would claim the same memory.
  EXPECT_EQ(a.ptr(), 0);
  EXPECT_EQ(a.length(), 0);
  // The same address shows that the buffer was handed over and not copied.
  EXPECT_EQ(b.ptr(), buffer);
  // Also covers assigning to an object that has already been moved from. The length of 6 below is
  // five letters and the terminator.
  a = std::move(b);
  EXPECT_EQ(a.ptr(), buffer);
  EXPECT_EQ(a.length(), 6);
}

// Decoding stops at the first byte that cannot continue the character. The valid prefix up to
// there becomes one U+FFFD, and the breaking byte is examined again as a possible start.
TEST(Utf8Test, IllFormedSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string in;
    std::string out;
  };
  // E4 B8 is a correct start that lacks its third byte, so both bytes share one replacement. After
  // E0 the next byte must be at least A0, so in E0 80 AF the prefix ends after one byte and the
  // two strays follow, making three. The same limit on the second byte gives F0 8F, ED A0 and F4
  // 90 one replacement per byte. The last case passes an explicit length because a literal would
  // end at its embedded NUL.
  const Case cases[] = {
      {"ascii", "ascii"},
      {"中文 €", "中文 €"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // 4-byte sequence
      {"\x80", kFFFD},                           // stray continuation
      {"a\xC3", "a" + kFFFD},                    // cut short at the end
      {"\xE4\xB8", kFFFD},                       // one replacement for the whole prefix
      {"\xE4\xB8"
       "A",
       kFFFD + "A"},                                        // the breaking byte starts over
      {"\xC0\xAF", kFFFD + kFFFD},                          // overlong lead, then stray
      {"\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},              // overlong 3-byte form
      {"\xF0\x8F\xBF\xBF", kFFFD + kFFFD + kFFFD + kFFFD},  // overlong 4-byte form
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},              // surrogate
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
  // The typed zero selects the integer overload; a bare 0 could also convert to a pointer.
  EXPECT_EQ(NativeConverter::CString2String(intptr_t{0}), std::nullopt);
  EXPECT_EQ(NativeConverter::CString2String(""), std::string());
  for (const std::string text : {"", "plain", "中文测试"}) {
    CString c = NativeConverter::String2CString(text);
    EXPECT_EQ(NativeConverter::CString2String(c.ptr()), text);
  }
  // Incoming text is repaired as well: FF can never occur in UTF-8 and becomes one replacement.
  EXPECT_EQ(NativeConverter::CString2String("ok\xFF"), "ok" + kFFFD);
}

TEST_F(NativeConverterTest, Native2StringReadsAndHandsBackButKeepsTheHandle) {
  EXPECT_EQ(NativeConverter::Native2String(0), std::nullopt);
  EXPECT_EQ(Query("charsRequests"), 0);  // no library call for 0

  for (const std::string text : {"", "路径/文件"}) {
    const intptr_t s = AndroidPlugin::NewStringUTF(text.c_str());
    EXPECT_EQ(NativeConverter::Native2String(s), text);  // "" stays "", not none
    EXPECT_EQ(Query("pinnedChars"), 0);
    // Reading gives back the character buffer but not the reference, which stays with the caller
    // to delete.
    EXPECT_EQ(Query("localRefs", {{"handle", s}}), 1);
    AndroidPlugin::DeleteLocalRef(s);
  }
  // A handle to something other than a string yields none instead of text.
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
  // From here on the array alone keeps the string alive.
  AndroidPlugin::DeleteLocalRef(s);
  EXPECT_EQ(NativeConverter::GetArrayLength(array), 2);

  // Taken after the setup, so only the two calls below could change it. Valid indices are 0 and 1,
  // and both -1 and 2 must be refused without asking the library.
  const int64_t before = Query("elementRequests");
  EXPECT_EQ(NativeConverter::GetObjectAtIndex(array, -1), 0);
  EXPECT_EQ(NativeConverter::GetObjectAtIndex(array, 2), 0);
  EXPECT_EQ(Query("elementRequests"), before);

  // Slot 0 was never filled. A null element gives 0 just as a bad index does, so callers cannot
  // tell the two apart by the result.
  EXPECT_EQ(NativeConverter::GetObjectAtIndex(array, 0), 0);
  const intptr_t element = NativeConverter::GetObjectAtIndex(array, 1);
  EXPECT_EQ(NativeConverter::Native2String(element), "元素");
  // The element comes back as a global reference owned by the caller; without the delete below,
  // the check in TearDown would fail.
  EXPECT_EQ(Query("globalRefs", {{"handle", element}}), 1);
  AndroidPlugin::DeleteGlobalRef(element);
  AndroidPlugin::DeleteLocalRef(array);
}

}  // namespace

namespace {

// A class with a field of every kind, static and instance, defined in the library.
struct FieldsTest : NativeConverterTest {
  intptr_t clazz = 0, obj = 0;
  void SetUp() override {
    // The base setup has to come first, since it selects the plugin and resets it before the class
    // is defined.
    NativeConverterTest::SetUp();
    // Maps field names to JNI type signatures. Each inner pair starts with a string, which makes
    // nlohmann::json build an object and not an array. The same map serves for instance and static
    // fields.
    const nlohmann::json fields{{"z", "Z"}, {"b", "B"}, {"c", "C"},
                                {"s", "S"}, {"i", "I"}, {"j", "J"},
                                {"f", "F"}, {"d", "D"}, {"name", "Ljava/lang/String;"}};
    ASSERT_EQ(Control("defineClass", {{"name", "com/quon/test/Fields"}, {"fields", fields}, {"staticFields", fields}}),
              1)
        << LastError();
    clazz = AndroidPlugin::FindClass("com/quon/test/Fields");
    ASSERT_NE(clazz, 0);
    obj = NewObject(clazz);
    ASSERT_NE(obj, 0);
  }
  void TearDown() override {
    // Must happen before the base TearDown, which expects no live objects.
    AndroidPlugin::DeleteLocalRef(obj);
    NativeConverterTest::TearDown();
  }
  // constinit guarantees construction at compile time, so the entry does not depend on the order
  // of static initialisers.
  inline static constinit NativeEntry<intptr_t(intptr_t)> NewObject{"NewObject"};
};

}  // namespace

// Values are chosen to expose a wrong width or sign: 200 would return as -56 from a signed byte,
// 0x4E2D needs more than 8 bits, and the long needs all 64. 1.5 and 2.25 are exact in binary, so
// plain equality is enough.
TEST_F(FieldsTest, EveryKindRoundTripsOnInstancesAndClasses) {
  for (const bool isStatic : {false, true}) {
    SCOPED_TRACE(isStatic);
    const intptr_t h = isStatic ? clazz : obj;
    if (isStatic) {
      NativeConverter::SetStaticBoolField(h, "z", true);
      NativeConverter::SetStaticByteField(h, "b", 200);
      NativeConverter::SetStaticCharField(h, "c", 0x4E2D);
      NativeConverter::SetStaticShortField(h, "s", -12345);
      NativeConverter::SetStaticIntField(h, "i", -2000000000);
      NativeConverter::SetStaticLongField(h, "j", INT64_C(-9000000000000000000));
      NativeConverter::SetStaticFloatField(h, "f", 1.5f);
      NativeConverter::SetStaticDoubleField(h, "d", 2.25);
      EXPECT_EQ(NativeConverter::GetStaticBoolField(h, "z"), true);
      EXPECT_EQ(NativeConverter::GetStaticByteField(h, "b"), 200);
      EXPECT_EQ(NativeConverter::GetStaticCharField(h, "c"), 0x4E2D);
      EXPECT_EQ(NativeConverter::GetStaticShortField(h, "s"), -12345);
      EXPECT_EQ(NativeConverter::GetStaticIntField(h, "i"), -2000000000);
      EXPECT_EQ(NativeConverter::GetStaticLongField(h, "j"), INT64_C(-9000000000000000000));
      EXPECT_EQ(NativeConverter::GetStaticFloatField(h, "f"), 1.5f);
      EXPECT_EQ(NativeConverter::GetStaticDoubleField(h, "d"), 2.25);
    } else {
      NativeConverter::SetBoolField(h, "z", true);
      NativeConverter::SetByteField(h, "b", 200);
      NativeConverter::SetCharField(h, "c", 0x4E2D);
      NativeConverter::SetShortField(h, "s", -12345);
      NativeConverter::SetIntField(h, "i", -2000000000);
      NativeConverter::SetLongField(h, "j", INT64_C(-9000000000000000000));
      NativeConverter::SetFloatField(h, "f", 1.5f);
      NativeConverter::SetDoubleField(h, "d", 2.25);
      EXPECT_EQ(NativeConverter::GetBoolField(h, "z"), true);
      EXPECT_EQ(NativeConverter::GetByteField(h, "b"), 200);
      EXPECT_EQ(NativeConverter::GetCharField(h, "c"), 0x4E2D);
      EXPECT_EQ(NativeConverter::GetShortField(h, "s"), -12345);
      EXPECT_EQ(NativeConverter::GetIntField(h, "i"), -2000000000);
      EXPECT_EQ(NativeConverter::GetLongField(h, "j"), INT64_C(-9000000000000000000));
      EXPECT_EQ(NativeConverter::GetFloatField(h, "f"), 1.5f);
      EXPECT_EQ(NativeConverter::GetDoubleField(h, "d"), 2.25);
    }
  }
  // A getter and setter that shared the same wrong kind could still agree on the value; the error
  // count would reveal them.
  EXPECT_EQ(Query("fieldErrors"), 0);
}

TEST_F(FieldsTest, ZeroHandlesAndEmptyNamesNeverReachTheLibrary) {
  NativeConverter::SetIntField(0, "i", 5);
  NativeConverter::SetIntField(obj, "", 5);
  NativeConverter::SetStringField(0, "name", "x");
  // Handle and name are valid here; the empty third argument alone has to stop the call.
  NativeConverter::SetObjectField(obj, "name", "", 0);
  // A refused read answers with the zero of its type, or with none for a string.
  EXPECT_EQ(NativeConverter::GetIntField(0, "i"), 0);
  EXPECT_EQ(NativeConverter::GetStaticDoubleField(clazz, ""), 0.0);
  EXPECT_EQ(NativeConverter::GetStringField(obj, ""), std::nullopt);
  // Still 0, so the refused write of 5 did not land in the field.
  EXPECT_EQ(NativeConverter::GetIntField(obj, "i"), 0);
  // Each of these would have been a field error in the library.
  EXPECT_EQ(Query("fieldErrors"), 0);
  // The counterpart to the zero above: it proves that the counter does react when a bad access
  // gets through.
  NativeConverter::GetIntField(obj, "f");  // a Float field read as Int does reach it
  EXPECT_EQ(Query("fieldErrors"), 1);
}

TEST_F(FieldsTest, StringFieldsTellNullFromEmptyAndReleaseEveryHandle) {
  // The instance made in SetUp is already alive, so counts are compared with this value and not
  // with 0.
  const int64_t baseline = Query("liveObjects");
  for (const bool isStatic : {false, true}) {
    const intptr_t h = isStatic ? clazz : obj;
    auto set = [&](const std::optional<std::string>& v) {
      isStatic ? NativeConverter::SetStaticStringField(h, "name", v) : NativeConverter::SetStringField(h, "name", v);
    };
    auto get = [&] {
      return isStatic ? NativeConverter::GetStaticStringField(h, "name") : NativeConverter::GetStringField(h, "name");
    };
    // Holds in both passes, because the static field has its own storage and is untouched by the
    // instance pass.
    EXPECT_EQ(get(), std::nullopt);
    set("名前");
    EXPECT_EQ(get(), "名前");
    EXPECT_EQ(Query("liveObjects"), baseline + 1);  // held by the field alone
    set("");
    EXPECT_EQ(get(), "");  // an empty Java string, not null
    set(std::nullopt);
    EXPECT_EQ(get(), std::nullopt);
    EXPECT_EQ(Query("liveObjects"), baseline);  // the replaced strings went away
  }
  EXPECT_EQ(Query("pinnedChars"), 0);
  EXPECT_EQ(Query("fieldErrors"), 0);
}

TEST_F(NativeConverterTest, PrimitiveArraysAreCopiedAndHandedBackUnchanged) {
  static constinit NativeEntry<intptr_t(int32_t)> NewIntArray{"NewIntArray"};
  static constinit NativeEntry<intptr_t(int32_t)> NewBoolArray{"NewBoolArray"};
  const intptr_t ints = NewIntArray(3);
  int32_t* elements = AndroidPlugin::GetIntArrayElements(ints);
  ASSERT_NE(elements, nullptr);
  elements[0] = 7, elements[1] = -1, elements[2] = 1 << 30;
  // Mode 0 also frees the element buffer, so elements must not be used after this call.
  AndroidPlugin::ReleaseIntArrayElements(ints, elements, 0);  // copy back
  EXPECT_EQ(NativeConverter::Native2IntArray(ints), (std::vector<int32_t>{7, -1, 1 << 30}));
  // An int array asked for as longs gives none; its bytes are not reinterpreted.
  EXPECT_EQ(NativeConverter::Native2LongArray(ints), std::nullopt);  // another kind
  const intptr_t bools = NewBoolArray(2);
  uint8_t* b = AndroidPlugin::GetBoolArrayElements(bools);
  // Any non-zero byte counts as true, not just 1.
  b[1] = 2;
  AndroidPlugin::ReleaseBoolArrayElements(bools, b, 0);
  EXPECT_EQ(NativeConverter::Native2BoolArray(bools), (std::vector<bool>{false, true}));
  const intptr_t empty = NewIntArray(0);
  // An array of length 0 gives none, the same answer as the 0 handle below, so an empty vector is
  // not what callers get.
  EXPECT_EQ(NativeConverter::Native2IntArray(empty), std::nullopt);
  EXPECT_EQ(NativeConverter::Native2ByteArray(0), std::nullopt);
  EXPECT_EQ(Query("pinnedElements"), 0);
  for (intptr_t h : {ints, bools, empty}) AndroidPlugin::DeleteLocalRef(h);
}

// The count comes first, then the address of a table of char pointers. A null slot keeps its place
// as an empty optional, so four slots give four results, and each text is repaired like any other.
TEST(MarshalUtilTest, ReadsEachPointerAndKeepsNullSlots) {
  const char* texts[] = {"一", nullptr, "", "b\xFF"};
  const auto got = MarshalUtil::NativeIntPtrToStringArray(4, reinterpret_cast<intptr_t>(texts));
  EXPECT_EQ(got, (std::vector<std::optional<std::string>>{"一", std::nullopt, "", "b" + kFFFD}));
  EXPECT_TRUE(MarshalUtil::NativeIntPtrToStringArray(0, reinterpret_cast<intptr_t>(texts)).empty());
  // A null table gives an empty result even though the count says 2, so the address is not read.
  EXPECT_TRUE(MarshalUtil::NativeIntPtrToStringArray(2, 0).empty());
}
