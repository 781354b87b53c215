#include "UIComponentTypes.h"

#include <mutex>

#include "engine/assets/ObjectTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace Engine {
namespace {

Color ReadColor(const SerializedValue& v, Color fallback) {
  const auto& items = v.items();
  if (items.size() < 3) return fallback;
  auto at = [&](size_t i, float f) { return i < items.size() ? static_cast<float>(items[i].AsFloat(f)) : f; };
  return {at(0, fallback.r), at(1, fallback.g), at(2, fallback.b), at(3, 1)};
}

Rect ReadRect(const SerializedValue& v, Rect fallback) {
  const auto& items = v.items();
  if (items.size() != 4) return fallback;
  return {static_cast<float>(items[0].AsFloat()), static_cast<float>(items[1].AsFloat()),
          static_cast<float>(items[2].AsFloat()), static_cast<float>(items[3].AsFloat())};
}

float F(const SerializedValue& v, float fallback) { return static_cast<float>(v.AsFloat(fallback)); }

void ApplyGraphic(Graphic& g, const SerializedValue& f) {
  g.color = ReadColor(f["color"], g.color);
  g.raycastTarget = f["raycastTarget"].AsBool(g.raycastTarget);
}

void RegisterAll() {
  ComponentTypes::Register<RectTransform>("RectTransform",
                                          [](RectTransform& t, const SerializedValue& f, const InstanceRefs&) {
                                            t.anchorMin = f["anchorMin"].AsVector2(t.anchorMin);
                                            t.anchorMax = f["anchorMax"].AsVector2(t.anchorMax);
                                            t.pivot = f["pivot"].AsVector2(t.pivot);
                                            t.anchoredPosition = f["anchoredPosition"].AsVector2(t.anchoredPosition);
                                            t.sizeDelta = f["sizeDelta"].AsVector2(t.sizeDelta);
                                          });
  ComponentTypes::Register<Canvas>("Canvas", nullptr);
  ComponentTypes::Register<CanvasScaler>(
      "CanvasScaler", [](CanvasScaler& s, const SerializedValue& f, const InstanceRefs&) {
        s.referenceResolution = f["referenceResolution"].AsVector2(s.referenceResolution);
        s.matchWidthOrHeight = F(f["matchWidthOrHeight"], s.matchWidthOrHeight);
      });
  ComponentTypes::Register<Text>("Text", [](Text& t, const SerializedValue& f, const InstanceRefs&) {
    ApplyGraphic(t, f);
    t.text = f["text"].AsString(t.text);
    t.fontSize = static_cast<int>(f["fontSize"].AsInt(t.fontSize));
  });
  ComponentTypes::Register<Image>("Image", [](Image& i, const SerializedValue& f, const InstanceRefs&) {
    ApplyGraphic(i, f);
    if (auto sprite = f["sprite"].assetAs<Sprite>()) i.sprite = sprite;
  });
  ComponentTypes::Register<RawImage>("RawImage", [](RawImage& i, const SerializedValue& f, const InstanceRefs&) {
    ApplyGraphic(i, f);
    if (auto texture = f["texture"].assetAs<Asset>()) i.texture = texture;
    i.uvRect = ReadRect(f["uvRect"], i.uvRect);
  });
  ComponentTypes::Register<Slider>("Slider", [](Slider& s, const SerializedValue& f, const InstanceRefs&) {
    s.interactable = f["interactable"].AsBool(s.interactable);
    s.wholeNumbers = f["wholeNumbers"].AsBool(s.wholeNumbers);
    s.set_minValue(F(f["minValue"], s.minValue()));
    s.set_maxValue(F(f["maxValue"], s.maxValue()));
    s.SetValueWithoutNotify(F(f["value"], s.value()));
  });
  ComponentTypes::Register<Button>("Button", [](Button& b, const SerializedValue& f, const InstanceRefs&) {
    b.interactable = f["interactable"].AsBool(b.interactable);
  });
}

}  // namespace

void RegisterUIComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
