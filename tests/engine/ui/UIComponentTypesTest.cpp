#include <gtest/gtest.h>

#include <string>

#include "engine/Player.h"
#include "engine/assets/AssetPayload.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

using namespace Engine;

namespace {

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
    EXPECT_TRUE(ComponentTypes::IsRegistered(name)) << name;
  }
}

TEST(UIComponentTypes, TemplateBuildsComponentsWithTheirFields) {
  Player player{PlayerConfig{}};
  auto t = Template(R"({
    "components": [{"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                   {"$type": "Canvas"},
                   {"$type": "CanvasScaler", "referenceResolution": [960, 540], "matchWidthOrHeight": 1}],
    "children": [
      {"name": "Title", "components": [{"$type": "RectTransform", "sizeDelta": [300, 40], "pivot": [0, 1]},
                                       {"$type": "Text", "text": "提示", "fontSize": 30, "color": [1, 0, 0, 0.5]}]},
      {"name": "Bg", "components": [{"$type": "Image", "color": [0, 0, 0], "raycastTarget": false},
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
  EXPECT_EQ(root->GetComponent<RectTransform>()->rect().width, 960);

  auto* title = root->transform()->Find("Title")->gameObject();
  auto text = title->GetComponent<Text>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "提示");
  EXPECT_EQ(text->fontSize, 30);
  EXPECT_EQ(text->color, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(title->GetComponent<RectTransform>()->rect(), (Rect{0, -40, 300, 40}));

  auto* bg = root->transform()->Find("Bg")->gameObject();
  EXPECT_EQ(bg->GetComponent<Image>()->color, (Color{0, 0, 0, 1}));
  EXPECT_FALSE(bg->GetComponent<Image>()->raycastTarget);
  EXPECT_EQ(bg->GetComponent<RawImage>()->uvRect, (Rect{0, 0, 0.5f, 0.5f}));
  EXPECT_FALSE(bg->GetComponent<RawImage>()->texture);

  auto slider = root->transform()->Find("Bar")->gameObject()->GetComponent<Slider>();
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->minValue(), 2);
  EXPECT_EQ(slider->maxValue(), 4);
  EXPECT_EQ(slider->value(), 4);
  EXPECT_FALSE(root->transform()->Find("Ok")->gameObject()->GetComponent<Button>()->interactable);
  EXPECT_EQ(ComponentTypes::Find(*bg, "RawImage"), bg->GetComponent<RawImage>().get());
}

}  // namespace
