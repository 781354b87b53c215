// The native edit box driven by the host control, reporting through ids 33-37.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "Answers.h"

using namespace QuonPluginTest;

namespace {

struct EditBoxTest : ServicesTest {
  void SetUp() override {
    ServicesTest::SetUp();
    P().RegisterObjectCallback(33, OnObject<33>);
    P().RegisterVoidCallback(34, OnVoid<34>);
    P().RegisterVoidCallback(35, OnVoid<35>);
    P().RegisterVoidCallback(36, OnVoid<36>);
    P().RegisterFloat2Callback(37, OnFloat2<37>);
    Ready();
  }
  std::string Text() { return P().HostQueryText("editText"); }
};

TEST_F(EditBoxTest, TypingSelectingSubmittingAndDismissingReportInOrder) {
  EXPECT_EQ(Control("editType", {{"text", "x"}}), 0);  // hidden: nothing to type into
  ASSERT_EQ(Control("editShow", {{"text", "名字"}}), 1) << P().HostLastError();
  EXPECT_EQ(Query("editShown"), 1);
  ASSERT_EQ(Control("editType", {{"text", ": quon"}}), 1);
  // Select "quon" (bytes 8..12 after the two three-byte characters, ':' and ' ') and replace it.
  ASSERT_EQ(Control("editSelect", {{"start", 8}, {"end", 12}}), 1);
  ASSERT_EQ(Control("editType", {{"text", "玩家"}}), 1);
  // An offset inside a character moves back to its start.
  ASSERT_EQ(Control("editSelect", {{"start", 1}, {"end", 1}}), 1);
  EXPECT_EQ(Query("editSelectionStart"), 0);
  ASSERT_EQ(Control("editClick", {{"x", 10}, {"y", 20}}), 1);
  ASSERT_EQ(Control("editSubmit"), 1);
  ASSERT_EQ(Control("editDismiss"), 1);
  EXPECT_EQ(Control("editSubmit"), 0);
  const auto got = Answers::Get().WaitFor(6);
  ASSERT_EQ(got.size(), 6u);
  const std::pair<int, std::string> expected[] = {{34, ""},      {33, "名字: quon"}, {33, "名字: 玩家"},
                                                  {37, "10,20"}, {36, ""},           {35, ""}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(got[i].id, expected[i].first) << i;
    EXPECT_EQ(got[i].text, expected[i].second) << i;
  }
  EXPECT_EQ(Text(), "名字: 玩家");
  EXPECT_EQ(Query("liveObjects"), 0);  // the Java strings of the reports were released
}

TEST_F(EditBoxTest, TheProgramSetsTextAndHidesWithoutTypingReports) {
  P().ShowEditDialog("a", 0);
  P().SetEditText("program text");
  P().HideEditDialog();
  P().HideEditDialog();  // already hidden: no second report
  const auto got = Answers::Get().WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 34);
  EXPECT_EQ(got[1].id, 35);
  EXPECT_EQ(Text(), "program text");
}

TEST_F(EditBoxTest, AStyleObjectHasTheTypedFieldsOfItsClass) {
  const intptr_t style = P().NewEditTextStyle();
  ASSERT_NE(style, 0);
  EXPECT_EQ(GlobalRefs(style), 1);
  P().SetIntField(style, "maxLength", 12);
  P().SetBoolField(style, "clearable", 5);
  EXPECT_EQ(P().GetIntField(style, "maxLength"), 12);
  EXPECT_EQ(P().GetBoolField(style, "clearable"), 1);
  EXPECT_EQ(P().GetFloatField(style, "textSize"), 0.0f);
  EXPECT_EQ(Query("fieldErrors"), 0);
  P().SetIntField(style, "textSize", 3);  // a Float field written as Int
  EXPECT_EQ(Query("fieldErrors"), 1);
  P().DeleteGlobalRef(style);
  EXPECT_EQ(GlobalRefs(style), -1);
}

TEST_F(EditBoxTest, TheStyleBoundsTypingMasksTheShownTextAndTheKeyboardHeightIsReported) {
  P().RegisterIntCallback(41, OnInt<41>);
  ASSERT_EQ(Control("configure", {{"keyboardHeight", 640}}), 1) << P().HostLastError();
  const intptr_t style = P().NewEditTextStyle();
  P().SetIntField(style, "maxLength", 4);
  P().SetBoolField(style, "passable", 1);
  P().ShowEditDialog("名", style);
  P().DeleteGlobalRef(style);  // the box keeps its own reference while it uses the style
  ASSERT_EQ(Control("editType", {{"text", "ab"}}), 1);
  ASSERT_EQ(Control("editType", {{"text", "字cd"}}), 1);  // only "字" fits
  ASSERT_EQ(Control("editType", {{"text", "e"}}), 1);     // full: no change, no report
  EXPECT_EQ(Text(), "名ab字");
  EXPECT_EQ(std::string(P().HostQueryText("editDisplay")), "••••");
  // A selection makes room for what replaces it.
  ASSERT_EQ(Control("editSelect", {{"start", 3}, {"end", 5}}), 1);
  ASSERT_EQ(Control("editType", {{"text", "xyz"}}), 1);
  EXPECT_EQ(Text(), "名xy字");
  const auto got = Answers::Get().WaitFor(5);
  ASSERT_EQ(got.size(), 5u);
  const std::pair<int, std::string> expected[] = {{34, ""}, {41, "640"}, {33, "名ab"}, {33, "名ab字"}, {33, "名xy字"}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(got[i].id, expected[i].first) << i;
    EXPECT_EQ(got[i].text, expected[i].second) << i;
  }
  EXPECT_EQ(GlobalRefs(style), 1);
}

TEST_F(EditBoxTest, EditingKeysMoveTheCaretExtendTheSelectionAndDelete) {
  ASSERT_EQ(Control("editShow", {{"text", "ab字c"}}), 1);  // bytes: a b 字(3) c; caret at 6
  struct Step {
    const char* key;
    bool shift;
    const char* text;
    int start, end;
  };
  const Step steps[] = {
      {"Left", false, "ab字c", 5, 5},  {"Left", true, "ab字c", 2, 5},   // over the whole "字"
      {"Left", true, "ab字c", 1, 5},   {"Right", true, "ab字c", 2, 5},  // the caret's end moves back
      {"Right", false, "ab字c", 5, 5}, {"Home", true, "ab字c", 0, 5},
      {"Delete", false, "c", 0, 0},    {"End", false, "c", 1, 1},
      {"Backspace", false, "", 0, 0},  {"Backspace", false, "", 0, 0},  // nothing left: no report
  };
  for (const Step& step : steps) {
    ASSERT_EQ(Control("editKey", {{"key", step.key}, {"shift", step.shift}}), 1) << step.key << P().HostLastError();
    EXPECT_EQ(Text(), step.text) << step.key;
    EXPECT_EQ(Query("editSelectionStart"), step.start) << step.key;
    EXPECT_EQ(Query("editSelectionEnd"), step.end) << step.key;
  }
  ASSERT_EQ(Control("editType", {{"text", "xyz"}}), 1);
  ASSERT_EQ(Control("editKey", {{"key", "SelectAll"}}), 1);
  EXPECT_EQ(Query("editSelectionEnd") - Query("editSelectionStart"), 3);
  EXPECT_EQ(Control("editKey", {{"key", "Tab"}}), 0);
  EXPECT_NE(std::string(P().HostLastError()).find("unknown key \"Tab\""), std::string::npos);
  const auto got = Answers::Get().WaitFor(4);
  ASSERT_EQ(got.size(), 4u);  // shown, two deletions, the typing
  EXPECT_EQ(got[1].text, "c");
  EXPECT_EQ(got[2].text, "");
}

TEST_F(EditBoxTest, TheInputTypeFiltersWhatIsTyped) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {0, "a b\t1", "a b\t1"},
      {1, "-1.5e3 ２", "153"},
      {2, "+86 (10) 555-01x#*", "+86 (10) 555-01#*"},
      {3, "me @ example.com\n", "me@example.com"},
  };
  for (const auto& [type, typed, kept] : cases) {
    const intptr_t style = P().NewEditTextStyle();
    P().SetIntField(style, "inputType", type);
    P().ShowEditDialog("", style);
    P().DeleteGlobalRef(style);
    ASSERT_EQ(Control("editType", {{"text", typed}}), 1);
    EXPECT_EQ(Text(), kept) << type;
  }
}

}  // namespace
