/*
 * Types into a text field through the event system and checks its text, its focus and the order of
 * its callbacks. The fixture wires a label and a placeholder to the field and logs each callback
 * with the text it received. Text and keys reach the field only while it has focus, so each test
 * first taps or activates it.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

using namespace Engine;

namespace {

// Member order matters: the scene is built before the objects it adds, and the field's object
// before the children placed under it.
struct Field {
  std::vector<std::string> log;  // outlives the scene, whose teardown may still report
  UITest::Scene s;
  std::shared_ptr<GameObject> o = s.Add("Name", 0, 0, 300, 40);
  std::shared_ptr<Text> label = s.Add("Label", 0, 0, 300, 40, o.get(), false)->AddComponent<Text>();
  std::shared_ptr<GameObject> hint = s.Add("Hint", 0, 0, 300, 40, o.get(), false);
  std::shared_ptr<InputField> field = o->AddComponent<InputField>();
  Field() {
    field->textComponent = label;
    field->placeholder = hint;
    field->onValueChanged.AddListener([this](const std::string& t) { log.push_back("change " + t); });
    field->onEndEdit.AddListener([this](const std::string& t) { log.push_back("end " + t); });
    field->onSubmit.AddListener([this](const std::string& t) { log.push_back("submit " + t); });
  }
};

TEST(InputField, TypingEditingAndSubmitting) {
  Field f;
  f.s.events->Text("ignored");  // not focused yet
  f.s.events->Tap({10, 10});
  EXPECT_TRUE(f.field->isFocused());
  f.s.events->Text("héllo");
  f.s.events->Key("Left");
  // Left put the caret between the second l and the o, and Backspace removes the character before
  // it: "héllo" becomes "hélo".
  f.s.events->Key("Backspace");  // removes the second l
  f.s.events->Key("Home");
  // Home moved the caret to the front, so this is inserted before the h and not appended.
  f.s.events->Text("«");
  EXPECT_EQ(f.field->text(), "«hélo");
  EXPECT_EQ(f.label->text, "«hélo");
  EXPECT_FALSE(f.hint->activeSelf());
  f.s.events->Key("Return");  // consumed by the field: no submit event reaches others
  EXPECT_FALSE(f.field->isFocused());
  EXPECT_EQ(f.log,
            (std::vector<std::string>{"change héllo", "change hélo", "change «hélo", "end «hélo", "submit «hélo"}));
}

TEST(InputField, LimitsContentTypesEscapeAndDeselect) {
  Field f;
  f.field->characterLimit = 4;
  f.field->contentType = InputField::ContentType::IntegerNumber;
  f.field->ActivateInputField();
  f.s.events->SetSelectedGameObject(f.o.get());
  // A minus sign is taken only at the start and the letter is dropped, so "-1a2-3" yields "-123".
  // That is four characters, the limit, and "4567" no longer fits.
  f.s.events->Text("-1a2-34567");
  EXPECT_EQ(f.field->text(), "-123");
  f.s.events->Key("Escape");  // back to the text before the edit
  EXPECT_EQ(f.field->text(), "");
  EXPECT_TRUE(f.hint->activeSelf());
  f.s.events->Tap({10, 10});
  f.s.events->Text("12");
  f.s.events->Tap({900, 600});  // pressing elsewhere deselects and ends the edit
  EXPECT_FALSE(f.field->isFocused());
  // The end is the last entry: leaving the field ends the edit without a submit.
  EXPECT_EQ(f.log.back(), "end 12");
  f.field->readOnly = true;
  f.s.events->Tap({10, 10});
  // A read-only field ignores both typing and deleting, so the text from the previous edit stays.
  f.s.events->Text("9");
  f.s.events->Key("Backspace");
  EXPECT_EQ(f.field->text(), "12");
}

}  // namespace
