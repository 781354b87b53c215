/*
 * Registers each UI component type under its name, mostly with a function that copies serialized
 * fields onto an instance. Such a function reads a plain field with the instance's present value
 * as fallback, so a field left out keeps the component's default, while references to other
 * objects are looked up through InstanceRefs. Helpers for shared base classes run first, then the
 * type's own fields. Where a setter clamps or reacts, the order of the fields matters.
 * RegisterUIComponentTypes starts it all and does the work once.
 */
#include "UIComponentTypes.h"

#include <mutex>

#include "engine/assets/ObjectTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LoopScrollRect.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/Toggle.h"

namespace Engine {
namespace {

// Takes [r, g, b] or [r, g, b, a]; with fewer than three items the whole fallback stands. A
// missing alpha becomes 1 rather than the fallback's alpha, so [1, 0, 0] is opaque red even over a
// half-transparent default.
Color ReadColor(const SerializedValue& v, Color fallback) {
  const auto& items = v.items();
  if (items.size() < 3) return fallback;
  // The index is tested because a three-item colour has no items[3].
  auto at = [&](size_t i, float f) { return i < items.size() ? static_cast<float>(items[i].AsFloat(f)) : f; };
  return {at(0, fallback.r), at(1, fallback.g), at(2, fallback.b), at(3, 1)};
}

// All or nothing: unless there are exactly four items the fallback stays whole, so a rectangle is
// never half replaced. The numbers are handed to Rect in the order they are listed.
Rect ReadRect(const SerializedValue& v, Rect fallback) {
  const auto& items = v.items();
  if (items.size() != 4) return fallback;
  return {static_cast<float>(items[0].AsFloat()), static_cast<float>(items[1].AsFloat()),
          static_cast<float>(items[2].AsFloat()), static_cast<float>(items[3].AsFloat())};
}

// Shorthand for float fields. Callers pass the field's present value as fallback, which is what
// keeps a default when the data leaves the field out.
float F(const SerializedValue& v, float fallback) { return static_cast<float>(v.AsFloat(fallback)); }

// The part shared by TextMeshLabel, Text, Image and RawImage. It runs before their own fields,
// which lets TextMeshLabel's alpha override the one in the colour.
void ApplyGraphic(Graphic& g, const SerializedValue& f) {
  g.color = ReadColor(f["color"], g.color);
  g.raycastTarget = f["raycastTarget"].AsBool(g.raycastTarget);
}

// Converts a stored number straight to the enum, so the enumerators' numeric values are part of
// the data format: 2 for a Scrollbar's direction means BottomToTop. Reordering an enum would
// change what existing data means. A value that is not a number, such as an enumerator's name,
// leaves the fallback.
template <typename E>
E Enum(const SerializedValue& v, E fallback) {
  return v.IsNumber() ? static_cast<E>(static_cast<int32_t>(v.AsInt())) : fallback;
}

// The part shared by every control here that derives from Selectable; each one calls it before
// reading its own fields.
void ApplySelectable(Selectable& s, const SerializedValue& f) {
  s.interactable = f["interactable"].AsBool(s.interactable);
}

// Like ReadRect it needs exactly four items or keeps the fallback whole. The numbers go to
// RectOffset in listed order, so that order is part of the data format.
RectOffset ReadPadding(const SerializedValue& v, RectOffset fallback) {
  const auto& a = v.items();
  if (a.size() != 4) return fallback;
  return {static_cast<int32_t>(a[0].AsInt()), static_cast<int32_t>(a[1].AsInt()), static_cast<int32_t>(a[2].AsInt()),
          static_cast<int32_t>(a[3].AsInt())};
}

// Holds only what line and grid groups have in common. Spacing is left to the callers because it
// is one float for a line and a Vector2 for a grid.
void ApplyLayoutGroup(LayoutGroup& g, const SerializedValue& f) {
  g.padding = ReadPadding(f["padding"], g.padding);
  g.childAlignment = Enum(f["childAlignment"], g.childAlignment);
}

// Works on the common base, so the horizontal and the vertical group read the same fields and a
// field added here reaches both.
void ApplyLine(HorizontalOrVerticalLayoutGroup& g, const SerializedValue& f) {
  ApplyLayoutGroup(g, f);
  g.spacing = F(f["spacing"], g.spacing);
  g.childForceExpandWidth = f["childForceExpandWidth"].AsBool(g.childForceExpandWidth);
  g.childForceExpandHeight = f["childForceExpandHeight"].AsBool(g.childForceExpandHeight);
  g.childControlWidth = f["childControlWidth"].AsBool(g.childControlWidth);
  g.childControlHeight = f["childControlHeight"].AsBool(g.childControlHeight);
  g.reverseArrangement = f["reverseArrangement"].AsBool(g.reverseArrangement);
}

// Also serves the loop variants through ApplyLoop. The four references are assigned outright from
// the lookup, whereas the settings after them keep their present value when the data has none.
void ApplyScrollRect(ScrollRect& s, const SerializedValue& f, const InstanceRefs& refs) {
  s.content = refs.ResolveWeak<RectTransform>(f["content"]);
  s.viewport = refs.ResolveWeak<RectTransform>(f["viewport"]);
  s.horizontalScrollbar = refs.ResolveWeak<Scrollbar>(f["horizontalScrollbar"]);
  s.verticalScrollbar = refs.ResolveWeak<Scrollbar>(f["verticalScrollbar"]);
  s.horizontal = f["horizontal"].AsBool(s.horizontal);
  s.vertical = f["vertical"].AsBool(s.vertical);
  s.movementType = Enum(f["movementType"], s.movementType);
  s.elasticity = F(f["elasticity"], s.elasticity);
  s.inertia = f["inertia"].AsBool(s.inertia);
  s.decelerationRate = F(f["decelerationRate"], s.decelerationRate);
  s.scrollSensitivity = F(f["scrollSensitivity"], s.scrollSensitivity);
}

void ApplyLoop(LoopScrollRect& s, const SerializedValue& f, const InstanceRefs& refs) {
  ApplyScrollRect(s, f, refs);
  // An absent field, or an asset of another kind, leaves the template as it was.
  if (auto t = f["itemTemplate"].assetAs<ObjectTemplate>()) s.itemTemplate = t;
  s.itemSize = F(f["itemSize"], s.itemSize);
  s.spacing = F(f["spacing"], s.spacing);
  // The count goes through its setter, and only if the data names it. It comes last, when the
  // template, item size and spacing are already in place.
  if (const auto* n = f.Find("totalCount")) s.set_totalCount(static_cast<int32_t>(n->AsInt()));
}

// Registers the controls, layout components, masks and groups. The basic types, from RectTransform
// to Button, follow in RegisterAll, which calls this first.
void RegisterControls() {
  ComponentTypes::Register<CanvasGroup>("CanvasGroup",
                                        [](CanvasGroup& g, const SerializedValue& f, const InstanceRefs&) {
                                          g.alpha = F(f["alpha"], g.alpha);
                                          g.interactable = f["interactable"].AsBool(g.interactable);
                                          g.blocksRaycasts = f["blocksRaycasts"].AsBool(g.blocksRaycasts);
                                          g.ignoreParentGroups = f["ignoreParentGroups"].AsBool(g.ignoreParentGroups);
                                        });
  ComponentTypes::Register<Mask>("Mask", [](Mask& m, const SerializedValue& f, const InstanceRefs&) {
    m.showMaskGraphic = f["showMaskGraphic"].AsBool(m.showMaskGraphic);
  });
  // Has no fields to read, so it is registered without an apply function.
  ComponentTypes::Register<RectMask2D>("RectMask2D", nullptr);
  ComponentTypes::Register<EventSystem>(
      "EventSystem", [](EventSystem& s, const SerializedValue& f, const InstanceRefs&) {
        s.pixelDragThreshold = static_cast<int32_t>(f["pixelDragThreshold"].AsInt(s.pixelDragThreshold));
      });
  ComponentTypes::Register<TextMeshLabel>("TextMeshLabel",
                                          [](TextMeshLabel& t, const SerializedValue& f, const InstanceRefs&) {
                                            ApplyGraphic(t, f);
                                            t.set_text(f["text"].AsString(t.text()));
                                            t.fontSize = F(f["fontSize"], t.fontSize);
                                            // Must follow ApplyGraphic, since it writes the
                                            // colour's own alpha: colour [1, 1, 1, 0.5] with alpha
                                            // 0.2 ends at 0.2. Without the field the colour's
                                            // alpha stands.
                                            if (f.Find("alpha")) t.set_alpha(F(f["alpha"], t.alpha()));
                                          });
  ComponentTypes::Register<ToggleGroup>("ToggleGroup",
                                        [](ToggleGroup& g, const SerializedValue& f, const InstanceRefs&) {
                                          g.allowSwitchOff = f["allowSwitchOff"].AsBool(g.allowSwitchOff);
                                        });
  ComponentTypes::Register<Toggle>("Toggle", [](Toggle& t, const SerializedValue& f, const InstanceRefs& refs) {
    ApplySelectable(t, f);
    // Comes before the state, because a change of state shows or hides this object. On a fresh
    // toggle a stored false changes nothing, and OnEnable sets the graphic right instead.
    t.graphic = PointerEventData::Weak(refs.ResolveAs<GameObject>(f["graphic"]));
    t.SetIsOnWithoutNotify(f["isOn"].AsBool(t.isOn()));
    // Joined after the state is known: set_group turns the others off if this toggle is active and
    // on. One that is still inactive is registered when it wakes. With no group found, the present
    // one is kept.
    if (auto* g = refs.ResolveAs<ToggleGroup>(f["group"])) t.set_group(g);
  });
  ComponentTypes::Register<Scrollbar>(
      "Scrollbar", [](Scrollbar& s, const SerializedValue& f, const InstanceRefs& refs) {
        ApplySelectable(s, f);
        s.direction = Enum(f["direction"], s.direction);
        s.handleRect = refs.ResolveWeak<RectTransform>(f["handleRect"]);
        s.numberOfSteps = static_cast<int32_t>(f["numberOfSteps"].AsInt(s.numberOfSteps));
        s.set_size(F(f["size"], s.size()));
        // Set last, when the direction, handle, step count and size it is shown with are in place,
        // and without telling listeners, as loading is no user change.
        s.SetValueWithoutNotify(F(f["value"], s.value()));
      });
  // ApplyScrollRect already has the parameters an apply function needs, so it is passed without a
  // lambda.
  ComponentTypes::Register<ScrollRect>("ScrollRect", ApplyScrollRect);
  // Both loop types share ApplyLoop, which works on their common base; the data differs only in
  // the type name.
  ComponentTypes::Register<LoopVerticalScrollRect>("LoopVerticalScrollRect", ApplyLoop);
  ComponentTypes::Register<LoopHorizontalScrollRect>("LoopHorizontalScrollRect", ApplyLoop);
  ComponentTypes::Register<Dropdown>("Dropdown", [](Dropdown& d, const SerializedValue& f, const InstanceRefs& refs) {
    ApplySelectable(d, f);
    d.captionText = refs.ResolveWeak<Text>(f["captionText"]);
    d.captionLabel = refs.ResolveWeak<TextMeshLabel>(f["captionLabel"]);
    std::vector<std::string> texts;
    // An option may be a plain string or an object with a "text" field, as the inner read is the
    // fallback of the outer: "Easy" and {"text": "Easy"} both give Easy. An option with neither
    // still takes up an entry, so later ones keep their index.
    for (const auto& o : f["options"].items()) texts.push_back(o.AsString(o["text"].AsString()));
    d.AddOptions(texts);
    // Follows AddOptions so that the options the value refers to exist by then; listeners are not
    // told.
    d.SetValueWithoutNotify(static_cast<int32_t>(f["value"].AsInt(d.value())));
  });
  ComponentTypes::Register<InputField>(
      "InputField", [](InputField& i, const SerializedValue& f, const InstanceRefs& refs) {
        ApplySelectable(i, f);
        i.characterLimit = static_cast<int32_t>(f["characterLimit"].AsInt(i.characterLimit));
        i.contentType = Enum(f["contentType"], i.contentType);
        i.readOnly = f["readOnly"].AsBool(i.readOnly);
        i.textComponent = refs.ResolveWeak<Text>(f["textComponent"]);
        i.textLabel = refs.ResolveWeak<TextMeshLabel>(f["textLabel"]);
        i.placeholder = PointerEventData::Weak(refs.ResolveAs<GameObject>(f["placeholder"]));
        // Comes last, after the limit, the content type and the text targets, so the text is set
        // on a field that is otherwise configured. Listeners are not told.
        i.SetTextWithoutNotify(f["text"].AsString(i.text()));
      });
  // Each size falls back on its own, so data with only minWidth changes that one and leaves the
  // other five at the element's defaults.
  ComponentTypes::Register<LayoutElement>("LayoutElement",
                                          [](LayoutElement& e, const SerializedValue& f, const InstanceRefs&) {
                                            e.ignoreLayout = f["ignoreLayout"].AsBool(e.ignoreLayout);
                                            e.minWidth = F(f["minWidth"], e.minWidth);
                                            e.minHeight = F(f["minHeight"], e.minHeight);
                                            e.preferredWidth = F(f["preferredWidth"], e.preferredWidth);
                                            e.preferredHeight = F(f["preferredHeight"], e.preferredHeight);
                                            e.flexibleWidth = F(f["flexibleWidth"], e.flexibleWidth);
                                            e.flexibleHeight = F(f["flexibleHeight"], e.flexibleHeight);
                                          });
  ComponentTypes::Register<ContentSizeFitter>("ContentSizeFitter",
                                              [](ContentSizeFitter& c, const SerializedValue& f, const InstanceRefs&) {
                                                c.horizontalFit = Enum(f["horizontalFit"], c.horizontalFit);
                                                c.verticalFit = Enum(f["verticalFit"], c.verticalFit);
                                              });
  ComponentTypes::Register<AspectRatioFitter>("AspectRatioFitter",
                                              [](AspectRatioFitter& a, const SerializedValue& f, const InstanceRefs&) {
                                                a.aspectMode = Enum(f["aspectMode"], a.aspectMode);
                                                a.aspectRatio = F(f["aspectRatio"], a.aspectRatio);
                                              });
  // Needs a lambda because ApplyLine takes no InstanceRefs, unlike ApplyLoop, which is passed as
  // it is.
  ComponentTypes::Register<HorizontalLayoutGroup>(
      "HorizontalLayoutGroup",
      [](HorizontalLayoutGroup& g, const SerializedValue& f, const InstanceRefs&) { ApplyLine(g, f); });
  ComponentTypes::Register<VerticalLayoutGroup>(
      "VerticalLayoutGroup",
      [](VerticalLayoutGroup& g, const SerializedValue& f, const InstanceRefs&) { ApplyLine(g, f); });
  ComponentTypes::Register<GridLayoutGroup>(
      "GridLayoutGroup", [](GridLayoutGroup& g, const SerializedValue& f, const InstanceRefs&) {
        ApplyLayoutGroup(g, f);
        g.cellSize = f["cellSize"].AsVector2(g.cellSize);
        // A pair here, one gap per axis, under the same field name that holds a single number for
        // the line groups.
        g.spacing = f["spacing"].AsVector2(g.spacing);
        g.startCorner = Enum(f["startCorner"], g.startCorner);
        g.startAxis = Enum(f["startAxis"], g.startAxis);
        g.constraint = Enum(f["constraint"], g.constraint);
        g.constraintCount = static_cast<int32_t>(f["constraintCount"].AsInt(g.constraintCount));
      });
}

// The single function run by call_once. A new UI type has to be registered here or in
// RegisterControls to be found by its name.
void RegisterAll() {
  RegisterControls();
  // These writes replace whatever anchors the rectangle had. A slider's fill and handle get their
  // own fields after the slider's, so anchors set by the slider during loading would be lost; it
  // places them on waking.
  ComponentTypes::Register<RectTransform>("RectTransform",
                                          [](RectTransform& t, const SerializedValue& f, const InstanceRefs&) {
                                            t.anchorMin = f["anchorMin"].AsVector2(t.anchorMin);
                                            t.anchorMax = f["anchorMax"].AsVector2(t.anchorMax);
                                            t.pivot = f["pivot"].AsVector2(t.pivot);
                                            t.anchoredPosition = f["anchoredPosition"].AsVector2(t.anchoredPosition);
                                            t.sizeDelta = f["sizeDelta"].AsVector2(t.sizeDelta);
                                          });
  ComponentTypes::Register<Canvas>("Canvas", [](Canvas& c, const SerializedValue& f, const InstanceRefs&) {
    c.sortingLayerName = f["sortingLayerName"].AsString(c.sortingLayerName);
    c.sortingOrder = static_cast<int32_t>(f["sortingOrder"].AsInt(c.sortingOrder));
    c.overrideSorting = f["overrideSorting"].AsBool(c.overrideSorting);
    c.renderMode = Enum(f["renderMode"], c.renderMode);
  });
  ComponentTypes::Register<CanvasScaler>(
      "CanvasScaler", [](CanvasScaler& s, const SerializedValue& f, const InstanceRefs&) {
        s.referenceResolution = f["referenceResolution"].AsVector2(s.referenceResolution);
        s.matchWidthOrHeight = F(f["matchWidthOrHeight"], s.matchWidthOrHeight);
      });
  ComponentTypes::Register<Text>("Text", [](Text& t, const SerializedValue& f, const InstanceRefs&) {
    ApplyGraphic(t, f);
    t.text = f["text"].AsString(t.text);
    // Text has a whole-number size and reads it with AsInt, while TextMeshLabel keeps a float.
    t.fontSize = static_cast<int>(f["fontSize"].AsInt(t.fontSize));
    t.alignment = Enum(f["alignment"], t.alignment);
    t.horizontalOverflow = Enum(f["horizontalOverflow"], t.horizontalOverflow);
    t.verticalOverflow = Enum(f["verticalOverflow"], t.verticalOverflow);
  });
  ComponentTypes::Register<Image>("Image", [](Image& i, const SerializedValue& f, const InstanceRefs&) {
    ApplyGraphic(i, f);
    // The sprite is replaced only when the field holds one, so an image without the field keeps
    // what it has.
    if (auto sprite = f["sprite"].assetAs<Sprite>()) i.sprite = sprite;
    i.type = Enum(f["type"], i.type);
    i.fillMethod = Enum(f["fillMethod"], i.fillMethod);
    i.fillOrigin = static_cast<int32_t>(f["fillOrigin"].AsInt(i.fillOrigin));
    i.fillClockwise = f["fillClockwise"].AsBool(i.fillClockwise);
    // The amount is private to the image and goes through its setter, unlike the plain fields
    // around it.
    i.set_fillAmount(F(f["fillAmount"], i.fillAmount()));
    i.alphaHitTestMinimumThreshold = F(f["alphaHitTestMinimumThreshold"], i.alphaHitTestMinimumThreshold);
  });
  ComponentTypes::Register<RawImage>("RawImage", [](RawImage& i, const SerializedValue& f, const InstanceRefs&) {
    ApplyGraphic(i, f);
    // Asks only for an Asset, the general type, where Image insists on a Sprite.
    if (auto texture = f["texture"].assetAs<Asset>()) i.texture = texture;
    i.uvRect = ReadRect(f["uvRect"], i.uvRect);
  });
  ComponentTypes::Register<Slider>("Slider", [](Slider& s, const SerializedValue& f, const InstanceRefs& refs) {
    ApplySelectable(s, f);
    s.wholeNumbers = f["wholeNumbers"].AsBool(s.wholeNumbers);
    // Rounding mode and bounds must precede the value, since each setter clamps to the range of
    // that moment. With defaults 0..1 and data 10, 20, 15, the value goes 0, then 1 (range 10..1),
    // then 10 (range 10..20), and finally 15. Set first, 15 would have been cut to 1.
    s.set_minValue(F(f["minValue"], s.minValue()));
    s.set_maxValue(F(f["maxValue"], s.maxValue()));
    s.SetValueWithoutNotify(F(f["value"], s.value()));
    s.fillRect = refs.ResolveWeak<RectTransform>(f["fillRect"]);
    s.handleRect = refs.ResolveWeak<RectTransform>(f["handleRect"]);
    // The fill and handle are placed when the slider wakes, after their own fields.
  });
  // Only the fields shared by all selectables are read for a button.
  ComponentTypes::Register<Button>(
      "Button", [](Button& b, const SerializedValue& f, const InstanceRefs&) { ApplySelectable(b, f); });
}

}  // namespace

void RegisterUIComponentTypes() {
  // Repeated calls do nothing, and a thread that calls during the first run waits until the types
  // are registered. If that run throws, the next call tries again.
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
