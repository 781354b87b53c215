/*
 * Checks that UI components can be built from authored JSON. A helper encodes the JSON as an
 * asset, decodes it again and makes an object template; the tests instantiate that template and
 * read the resulting components back. They cover plain fields, numbers that select enum values,
 * clamping while loading, and references between objects. One test checks just that the component
 * type names are registered.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetPayload.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/player/Player.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LoopScrollRect.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/Toggle.h"

using namespace Engine;

namespace {

// Takes the JSON through the encoded payload and back rather than straight into a template, so the
// encoding is tested too. On bad JSON it records a failure with the reason and returns null; the
// caller has to assert on the result before instantiating it. A fatal assertion can't be used
// here, because those need a function that returns void.
std::shared_ptr<ObjectTemplate> Template(const std::string& json) {
  std::string error;
  auto encoded = AssetSource::FromJson("t.prefab", json, &error);
  EXPECT_TRUE(encoded) << error;
  if (!encoded) return nullptr;
  auto parts = AssetPayload::DecodeSerialized(encoded->payload);
  return ObjectTemplate::FromFields("Screen", parts->fields);
}

TEST(UIComponentTypes, EveryTypeNameIsKnownWithoutExplicitRegistration) {
  for (const char* name :
       {"RectTransform", "Canvas", "CanvasScaler", "Text", "Image", "RawImage", "Slider", "Button"}) {
    // The name goes into the failure message, since the line alone would not tell which type in
    // the loop is unknown.
    EXPECT_TRUE(ComponentTypes::IsRegistered(name)) << name;
  }
  for (const char* name :
       {"Mask", "RectMask2D", "CanvasGroup", "EventSystem", "TextMeshLabel", "Toggle", "ToggleGroup", "Scrollbar",
        "ScrollRect", "LoopVerticalScrollRect", "LoopHorizontalScrollRect", "Dropdown", "InputField", "LayoutElement",
        "ContentSizeFitter", "AspectRatioFitter", "HorizontalLayoutGroup", "VerticalLayoutGroup", "GridLayoutGroup"}) {
    EXPECT_TRUE(ComponentTypes::IsRegistered(name)) << name;
  }
}

TEST(UIComponentTypes, TemplateBuildsComponentsWithTheirFields) {
  Player player{PlayerConfig{}};
  // Several values are chosen to show a conversion: a color without alpha, a fill amount and a
  // slider value beyond their ranges, and enum fields given as numbers.
  auto t = Template(R"({
    "components": [{"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                   {"$type": "Canvas"},
                   {"$type": "CanvasScaler", "referenceResolution": [960, 540], "matchWidthOrHeight": 1}],
    "children": [
      {"name": "Title", "components": [{"$type": "RectTransform", "sizeDelta": [300, 40], "pivot": [0, 1]},
                                       {"$type": "Text", "text": "提示", "fontSize": 30, "color": [1, 0, 0, 0.5],
                                        "alignment": 4, "horizontalOverflow": 1, "verticalOverflow": 1}]},
      {"name": "Bg", "components": [{"$type": "Image", "color": [0, 0, 0], "raycastTarget": false, "type": 3,
                                     "fillMethod": 4, "fillOrigin": 2, "fillClockwise": false, "fillAmount": 1.5},
                                    {"$type": "RawImage", "uvRect": [0, 0, 0.5, 0.5]}]},
      {"name": "Bar", "components": [{"$type": "Slider", "minValue": 2, "maxValue": 4, "value": 9,
                                      "wholeNumbers": true}]},
      {"name": "Ok", "components": [{"$type": "Button", "interactable": false}]}
    ]})");
  ASSERT_TRUE(t);
  auto root = t->Instantiate();
  ASSERT_TRUE(root);

  auto scaler = root->GetComponent<CanvasScaler>();
  ASSERT_TRUE(scaler);
  EXPECT_EQ(scaler->referenceResolution, (Vector2{960, 540}));
  EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight, 1);
  // Matching height: 1080 / 540 = 2 screen pixels per unit, so 1920x1080 is 960x540.
  auto canvas = root->GetComponent<Canvas>();
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->size(), (Vector2{960, 540}));
  // The root's rectangle agrees with the scaled canvas: 1920 pixels at 2 pixels per unit are 960
  // units.
  EXPECT_EQ(root->GetComponent<RectTransform>()->rect().width, 960);

  auto* title = root->transform()->Find("Title")->gameObject();
  auto text = title->GetComponent<Text>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "提示");
  EXPECT_EQ(text->fontSize, 30);
  EXPECT_EQ(text->color, (Color{1, 0, 0, 0.5f}));
  // The authored 4 selects MiddleCenter, and the 1 in each overflow field selects Overflow.
  // Reordering these enums would change what existing numbers mean.
  EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
  EXPECT_EQ(text->horizontalOverflow, HorizontalWrapMode::Overflow);
  EXPECT_EQ(text->verticalOverflow, VerticalWrapMode::Overflow);
  // The rectangle is relative to the pivot. With pivot (0, 1) and size 300 by 40 its corner is at
  // x = -0 * 300 = 0 and y = -1 * 40 = -40.
  EXPECT_EQ(title->GetComponent<RectTransform>()->rect(), (Rect{0, -40, 300, 40}));

  auto* bg = root->transform()->Find("Bg")->gameObject();
  // Three color components are enough; the alpha left out becomes 1.
  EXPECT_EQ(bg->GetComponent<Image>()->color, (Color{0, 0, 0, 1}));
  EXPECT_FALSE(bg->GetComponent<Image>()->raycastTarget);
  auto dial = bg->GetComponent<Image>();
  // Type 3 is Filled and fill method 4 is Radial360, while the fill origin stays a plain number.
  EXPECT_EQ(dial->type, Image::Type::Filled);
  EXPECT_EQ(dial->fillMethod, Image::FillMethod::Radial360);
  EXPECT_EQ(dial->fillOrigin, 2);
  EXPECT_FALSE(dial->fillClockwise);
  EXPECT_EQ(dial->fillAmount(), 1);  // clamped
  EXPECT_EQ(bg->GetComponent<RawImage>()->uvRect, (Rect{0, 0, 0.5f, 0.5f}));
  // No texture was authored, so the field stays empty rather than failing the load.
  EXPECT_FALSE(bg->GetComponent<RawImage>()->texture);

  auto slider = root->transform()->Find("Bar")->gameObject()->GetComponent<Slider>();
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->minValue(), 2);
  EXPECT_EQ(slider->maxValue(), 4);
  // The authored 9 is limited to the authored maximum of 4. Clamping it to a range of 0 to 1
  // before the new limits apply would leave 2 instead, so the limits have to count first.
  EXPECT_EQ(slider->value(), 4);
  EXPECT_FALSE(root->transform()->Find("Ok")->gameObject()->GetComponent<Button>()->interactable);
  // Looking a component up by its type name gives the same instance as the typed lookup.
  EXPECT_EQ(ComponentTypes::Find(*bg, "RawImage"), bg->GetComponent<RawImage>().get());
}

TEST(UIComponentTypes, ControlsAndLayoutAreAuthoredWithTheirReferences) {
  Player player{PlayerConfig{}};
  // A reference names its target by "$object", a path from the template's root where the empty
  // path is the root itself, and by "$component" for a component on it. The toggle's graphic gives
  // just the object.
  auto t = Template(R"({
    "components": [{"$type": "RectTransform"}, {"$type": "Canvas", "sortingOrder": 3, "overrideSorting": true},
                   {"$type": "ToggleGroup", "allowSwitchOff": true}],
    "children": [
      {"name": "A", "components": [{"$type": "Toggle", "isOn": true, "group": {"$object": "", "$component": "ToggleGroup"},
                                    "graphic": {"$object": "A/Check"}}],
       "children": [{"name": "Check"}]},
      {"name": "List", "components": [{"$type": "RectTransform"}, {"$type": "Image"}, {"$type": "Mask", "showMaskGraphic": false},
                                      {"$type": "LoopVerticalScrollRect", "content": {"$object": "List/Content", "$component": "RectTransform"},
                                       "itemSize": 40, "spacing": 2, "movementType": 2, "inertia": false}],
       "children": [{"name": "Content", "components": [{"$type": "RectTransform"}]}]},
      {"name": "Bar", "components": [{"$type": "Scrollbar", "direction": 2, "size": 0.5, "value": 0.25, "numberOfSteps": 5}]},
      {"name": "Pick", "components": [{"$type": "Dropdown", "options": ["a", {"text": "b"}], "value": 1,
                                       "captionLabel": {"$object": "Pick/Caption", "$component": "TextMeshLabel"}}],
       "children": [{"name": "Caption", "components": [{"$type": "TextMeshLabel", "text": "x", "alpha": 0.5, "fontSize": 20}]}]},
      {"name": "Name", "components": [{"$type": "InputField", "text": "abcdef", "characterLimit": 3, "contentType": 4}]},
      {"name": "Grid", "components": [{"$type": "RectTransform"}, {"$type": "GridLayoutGroup", "cellSize": [10, 20], "constraint": 1,
                                       "constraintCount": 3, "padding": [1, 2, 3, 4], "childAlignment": 4},
                                      {"$type": "ContentSizeFitter", "verticalFit": 2},
                                      {"$type": "LayoutElement", "preferredWidth": 77, "ignoreLayout": true}]}
    ]})");
  ASSERT_TRUE(t);
  auto root = t->Instantiate();
  ASSERT_TRUE(root);
  // Paths start at the root, as in the references. Each has to exist, because the found transform
  // is used without a check.
  auto find = [&](const char* path) { return root->transform()->Find(path)->gameObject(); };
  auto toggle = find("A")->GetComponent<Toggle>();
  // Compares addresses: the toggle has to point at the group of this instance, not at an equal one
  // elsewhere.
  EXPECT_EQ(toggle->group(), root->GetComponent<ToggleGroup>().get());
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(find("A/Check")->activeSelf());
  EXPECT_TRUE(root->GetComponent<ToggleGroup>()->allowSwitchOff);
  EXPECT_EQ(root->GetComponent<Canvas>()->sortingOrder, 3);
  auto list = find("List")->GetComponent<LoopVerticalScrollRect>();
  // The content is held weakly, so it is locked before its address is compared.
  EXPECT_EQ(list->content.lock().get(), find("List/Content")->GetComponent<RectTransform>().get());
  EXPECT_FLOAT_EQ(list->itemSize, 40);
  EXPECT_EQ(list->movementType, ScrollRect::MovementType::Clamped);
  EXPECT_FALSE(list->inertia);
  EXPECT_FALSE(find("List")->GetComponent<Mask>()->showMaskGraphic);
  auto bar = find("Bar")->GetComponent<Scrollbar>();
  EXPECT_EQ(bar->direction, Scrollbar::Direction::BottomToTop);
  // With 5 steps spread evenly over 0 to 1 the spacing is 1 / (5 - 1) = 0.25, so the authored
  // value already lies on a step.
  EXPECT_FLOAT_EQ(bar->value(), 0.25f);
  auto pick = find("Pick")->GetComponent<Dropdown>();
  // An option may be a bare string or an object with a text; both forms count.
  EXPECT_EQ(pick->options.size(), 2u);
  EXPECT_EQ(pick->value(), 1);
  // Without this step the caption would not yet show the chosen option in place of its authored
  // "x".
  player.Step(0.02f);  // the dropdown shows its value when it starts
  auto caption = find("Pick/Caption")->GetComponent<TextMeshLabel>();
  EXPECT_EQ(caption->text(), "b");
  // Replacing the caption's text leaves its authored alpha alone.
  EXPECT_FLOAT_EQ(caption->alpha(), 0.5f);
  auto name = find("Name")->GetComponent<InputField>();
  // The character limit of 3 also cuts text that comes from the template.
  EXPECT_EQ(name->text(), "abc");
  EXPECT_EQ(name->contentType, InputField::ContentType::Alphanumeric);
  auto grid = find("Grid")->GetComponent<GridLayoutGroup>();
  EXPECT_EQ(grid->cellSize, (Vector2{10, 20}));
  EXPECT_EQ(grid->constraint, GridLayoutGroup::Constraint::FixedColumnCount);
  // Padding is authored as four numbers, and the last one is the bottom.
  EXPECT_EQ(grid->padding.bottom, 4);
  EXPECT_EQ(grid->childAlignment, TextAnchor::MiddleCenter);
  EXPECT_EQ(find("Grid")->GetComponent<ContentSizeFitter>()->verticalFit, ContentSizeFitter::FitMode::PreferredSize);
  EXPECT_TRUE(find("Grid")->GetComponent<LayoutElement>()->ignoreLayout);
}

}  // namespace
