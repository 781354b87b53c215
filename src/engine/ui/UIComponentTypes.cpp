/*
 * Registers UI components with ComponentTypes, each under a name with a description and a list of
 * the fields that serialized data can set. Plain members are bound by member pointer; fields that
 * need a setter, a conversion or a guarded lookup use Custom with a lambda that gets the
 * component, the value and the InstanceRefs. The helper templates build the fields of a shared
 * base, typed for the derived component, and Join combines them with that component's own.
 * RegisterUIComponentTypes is the way in: it runs RegisterAll, which calls RegisterControls first.
 */
#include "UIComponentTypes.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/assets/ComponentFields.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"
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

using namespace ComponentFields;

// Reads a colour from three or four numbers. Fewer than three items keep the whole fallback, and
// items after the fourth are ignored. A missing alpha becomes 1 and not the fallback's: [1, 0.5,
// 0] over a colour with alpha 0.3 gives alpha 1.
Color ReadColor(const SerializedValue& v, Color fallback) {
  const auto& items = v.items();
  if (items.size() < 3) return fallback;
  auto at = [&](size_t i, float f) { return i < items.size() ? static_cast<float>(items[i].AsFloat(f)) : f; };
  return {at(0, fallback.r), at(1, fallback.g), at(2, fallback.b), at(3, 1)};
}

// Needs exactly four items, in the order x, y, width, height. With any other count the fallback is
// returned whole, so old and new parts are not mixed because of a short list.
Rect ReadRect(const SerializedValue& v, Rect fallback) {
  const auto& items = v.items();
  if (items.size() != 4) return fallback;
  return {static_cast<float>(items[0].AsFloat()), static_cast<float>(items[1].AsFloat()),
          static_cast<float>(items[2].AsFloat()), static_cast<float>(items[3].AsFloat())};
}

// Narrows the number to the float the components store. The lambdas below pass the member's
// current value as the fallback, as in F(v, t.alpha()).
float F(const SerializedValue& v, float fallback) { return static_cast<float>(v.AsFloat(fallback)); }

// Follows ReadRect's rule of four items or the whole fallback, but reads integers and cuts them to
// 32 bits.
RectOffset ReadPadding(const SerializedValue& v, RectOffset fallback) {
  const auto& a = v.items();
  if (a.size() != 4) return fallback;
  return {static_cast<int32_t>(a[0].AsInt()), static_cast<int32_t>(a[1].AsInt()), static_cast<int32_t>(a[2].AsInt()),
          static_cast<int32_t>(a[3].AsInt())};
}

// The list is typed for T and not for Graphic, so that it can be joined with the component's own
// fields and registered for that component. T must derive from Graphic, because the member pointer
// names the base class.
template <typename T>
Fields<T> GraphicFields() {
  return {Custom<T>("color", FieldKind::Color, "[1, 1, 1, 1]", "tint; alpha defaults to 1 when left out",
                    [](T& g, const SerializedValue& v, const InstanceRefs&) { g.color = ReadColor(v, g.color); }),
          Bool<T>("raycastTarget", &Graphic::raycastTarget, "true", "whether pointer events hit it")};
}

// Shared by Toggle, Scrollbar, Dropdown, InputField, Slider and Button, so a field added here
// appears on all six. T must derive from Selectable.
template <typename T>
Fields<T> SelectableFields() {
  return {Bool<T>("interactable", &Selectable::interactable, "true", "whether it reacts to input")};
}

// The numbers follow TextAnchor, which runs along a row before going down: row times 3 plus
// column, so middle centre is 1 * 3 + 1 = 4. Reordering the enum would make this text wrong. It
// describes both childAlignment and Text's alignment.
constexpr const char* kAnchor =
    "0-8: upper left, upper centre, upper right, middle left, middle centre, middle right, lower left, lower centre, "
    "lower right";

// The common part of the row, column and grid groups. Spacing is not here because its type
// differs: one number for rows and columns, a pair for grids.
template <typename T>
Fields<T> LayoutGroupFields() {
  return {Custom<T>("padding", FieldKind::Padding, "[0, 0, 0, 0]", "space inside the edges",
                    [](T& g, const SerializedValue& v, const InstanceRefs&) { g.padding = ReadPadding(v, g.padding); }),
          EnumField<T>("childAlignment", &LayoutGroup::childAlignment, "0", kAnchor)};
}

template <typename T>
Fields<T> LineFields() {
  using G = HorizontalOrVerticalLayoutGroup;
  return Join(LayoutGroupFields<T>(),
              {Float<T>("spacing", &G::spacing, "0", "space between children"),
               Bool<T>("childForceExpandWidth", &G::childForceExpandWidth, "true", "children take the spare width"),
               Bool<T>("childForceExpandHeight", &G::childForceExpandHeight, "true", "children take the spare height"),
               Bool<T>("childControlWidth", &G::childControlWidth, "true", "the group sets the children's widths"),
               Bool<T>("childControlHeight", &G::childControlHeight, "true", "the group sets the children's heights"),
               Bool<T>("reverseArrangement", &G::reverseArrangement, "false", "children in reverse order")});
}

// Used for ScrollRect itself and as the first part of LoopFields, so a field added here also
// reaches both loop lists. T must derive from ScrollRect.
template <typename T>
Fields<T> ScrollRectFields() {
  using S = ScrollRect;
  return {Ref<T>("content", &S::content, "the RectTransform that scrolls"),
          Ref<T>("viewport", &S::viewport, "the RectTransform that clips the content"),
          Ref<T>("horizontalScrollbar", &S::horizontalScrollbar, "a Scrollbar following the horizontal position"),
          Ref<T>("verticalScrollbar", &S::verticalScrollbar, "a Scrollbar following the vertical position"),
          Bool<T>("horizontal", &S::horizontal, "true", "scrolls horizontally"),
          Bool<T>("vertical", &S::vertical, "true", "scrolls vertically"),
          EnumField<T>("movementType", &S::movementType, "1", "0 unrestricted, 1 elastic, 2 clamped"),
          Float<T>("elasticity", &S::elasticity, "0.1", "seconds an elastic overshoot takes to return"),
          Bool<T>("inertia", &S::inertia, "true", "keeps moving after a drag"),
          Float<T>("decelerationRate", &S::decelerationRate, "0.135", "velocity left after one second"),
          Float<T>("scrollSensitivity", &S::scrollSensitivity, "1", "scroll-wheel distance factor")};
}

// T is the concrete vertical or horizontal list, while the members belong to its bases.
// itemTemplate and totalCount need lambdas: the first must be checked to be an ObjectTemplate, the
// second goes through a setter.
template <typename T>
Fields<T> LoopFields() {
  return Join(ScrollRectFields<T>(),
              {Custom<T>("itemTemplate", FieldKind::AssetRef, "", "the prefab each row is made from",
                         [](T& s, const SerializedValue& v, const InstanceRefs&) {
                           // When the value yields no ObjectTemplate, the template set before
                           // stays.
                           if (auto t = v.assetAs<ObjectTemplate>()) s.itemTemplate = t;
                         }),
               Float<T>("itemSize", &LoopScrollRect::itemSize, "0",
                        "row size along the scroll axis; 0: the template root's size"),
               Float<T>("spacing", &LoopScrollRect::spacing, "0", "space between rows"),
               Custom<T>("totalCount", FieldKind::Int, "0", "number of rows",
                         [](T& s, const SerializedValue& v, const InstanceRefs&) {
                           s.set_totalCount(static_cast<int32_t>(v.AsInt()));
                         })});
}

// The first part of the registration. To make a new member settable from data, add it to its
// component's list and keep the default text equal to the member's initialiser, as "36" repeats
// TextMeshLabel::fontSize. If the member has a setter with side effects, use Custom and call the
// setter, since a member pointer would bypass it.
void RegisterControls() {
  ComponentTypes::Register<CanvasGroup>(
      "CanvasGroup", "fades and blocks input for its subtree",
      Fields<CanvasGroup>{
          Float<CanvasGroup>("alpha", &CanvasGroup::alpha, "1", "opacity multiplied into the subtree"),
          Bool<CanvasGroup>("interactable", &CanvasGroup::interactable, "true", "the subtree's controls react"),
          Bool<CanvasGroup>("blocksRaycasts", &CanvasGroup::blocksRaycasts, "true", "the subtree can be hit"),
          Bool<CanvasGroup>("ignoreParentGroups", &CanvasGroup::ignoreParentGroups, "false",
                            "groups above do not apply")});
  ComponentTypes::Register<Mask>(
      "Mask", "clips its children to its graphic",
      Fields<Mask>{Bool<Mask>("showMaskGraphic", &Mask::showMaskGraphic, "true", "the mask's own graphic is drawn")});
  ComponentTypes::Register<RectMask2D>("RectMask2D", "clips its children to its rectangle", Fields<RectMask2D>{});
  ComponentTypes::Register<EventSystem>(
      "EventSystem", "routes pointer and key input to the UI",
      Fields<EventSystem>{Int<EventSystem>("pixelDragThreshold", &EventSystem::pixelDragThreshold, "10",
                                           "pixels a press moves before it is a drag")});
  // The color and alpha fields overlap, as both write color.a. With color [1, 0, 0] and alpha 0.5,
  // the label ends half transparent if alpha is applied last and opaque if color is. set_alpha
  // clamps to 0-1, while ReadColor takes a fourth item as it is.
  ComponentTypes::Register<TextMeshLabel>(
      "TextMeshLabel", "a label with rich text and font assets",
      Join(GraphicFields<TextMeshLabel>(),
           {Custom<TextMeshLabel>("text", FieldKind::String, "\"\"", "the text",
                                  [](TextMeshLabel& t, const SerializedValue& v, const InstanceRefs&) {
                                    // set_text marks the vertices dirty when the text differs;
                                    // passing the current text as the fallback makes an unchanged
                                    // result a no-op.
                                    t.set_text(v.AsString(t.text()));
                                  }),
            Float<TextMeshLabel>("fontSize", &TextMeshLabel::fontSize, "36", "point size"),
            Custom<TextMeshLabel>("alpha", FieldKind::Float, "1", "opacity",
                                  [](TextMeshLabel& t, const SerializedValue& v, const InstanceRefs&) {
                                    t.set_alpha(F(v, t.alpha()));
                                  })}));
  ComponentTypes::Register<ToggleGroup>(
      "ToggleGroup", "keeps at most one of its toggles on",
      Fields<ToggleGroup>{
          Bool<ToggleGroup>("allowSwitchOff", &ToggleGroup::allowSwitchOff, "false", "all toggles may be off")});
  // The isOn and group fields work together. set_group registers an active toggle at once, but on
  // an inactive one it only stores the group and leaves the registering to OnEnable. If two
  // toggles of a group both start on, the one enabled second switches the first off, and the first
  // one's listeners are told, although isOn itself is set silently.
  ComponentTypes::Register<Toggle>(
      "Toggle", "an on/off control",
      Join(SelectableFields<Toggle>(),
           {Custom<Toggle>("graphic", FieldKind::ObjectRef, "", "the object shown while on",
                           [](Toggle& t, const SerializedValue& v, const InstanceRefs& refs) {
                             // Stored as a weak pointer, which ShowGraphic locks before each use,
                             // so the toggle does not keep its check mark alive.
                             t.graphic = PointerEventData::Weak(refs.ResolveAs<GameObject>(v));
                           }),
            Custom<Toggle>("isOn", FieldKind::Bool, "false", "whether it starts on",
                           [](Toggle& t, const SerializedValue& v, const InstanceRefs&) {
                             t.SetIsOnWithoutNotify(v.AsBool(t.isOn()));
                           }),
            Custom<Toggle>("group", FieldKind::ComponentRef, "", "the ToggleGroup it belongs to",
                           [](Toggle& t, const SerializedValue& v, const InstanceRefs& refs) {
                             // The null test matters: set_group(nullptr) would take the toggle out
                             // of a group it already has.
                             if (auto* g = refs.ResolveAs<ToggleGroup>(v)) t.set_group(g);
                           })}));
  ComponentTypes::Register<Scrollbar>(
      "Scrollbar", "a handle along a track",
      Join(
          SelectableFields<Scrollbar>(),
          {EnumField<Scrollbar>("direction", &Scrollbar::direction, "0",
                                "0 left to right, 1 right to left, 2 bottom to top, 3 top to bottom"),
           Ref<Scrollbar>("handleRect", &Scrollbar::handleRect, "the handle's RectTransform"),
           Int<Scrollbar>("numberOfSteps", &Scrollbar::numberOfSteps, "0", "positions it snaps to; 0 or 1: continuous"),
           Custom<Scrollbar>(
               "size", FieldKind::Float, "0.2", "handle size as a part of the track",
               [](Scrollbar& s, const SerializedValue& v, const InstanceRefs&) { s.set_size(F(v, s.size())); }),
           Custom<Scrollbar>("value", FieldKind::Float, "0", "position, 0-1",
                             [](Scrollbar& s, const SerializedValue& v, const InstanceRefs&) {
                               // Starting values go through the WithoutNotify setters here and in
                               // Dropdown, InputField and Slider, in line with Toggle's isOn: a
                               // starting value is not a change made by the user.
                               s.SetValueWithoutNotify(F(v, s.value()));
                             })}));
  ComponentTypes::Register<ScrollRect>("ScrollRect", "scrolls its content inside a viewport",
                                       ScrollRectFields<ScrollRect>());
  ComponentTypes::Register<LoopVerticalScrollRect>(
      "LoopVerticalScrollRect", "a vertical list that recycles its row objects", LoopFields<LoopVerticalScrollRect>());
  ComponentTypes::Register<LoopHorizontalScrollRect>("LoopHorizontalScrollRect",
                                                     "a horizontal list that recycles its row objects",
                                                     LoopFields<LoopHorizontalScrollRect>());
  // The caption can be a Text or a TextMeshLabel. Neither type derives from the other, so each has
  // its own reference field; InputField does the same with textComponent and textLabel.
  ComponentTypes::Register<Dropdown>(
      "Dropdown", "a choice from a list",
      Join(SelectableFields<Dropdown>(),
           {Ref<Dropdown>("captionText", &Dropdown::captionText, "the Text showing the choice"),
            Ref<Dropdown>("captionLabel", &Dropdown::captionLabel, "the TextMeshLabel showing the choice"),
            Custom<Dropdown>("options", FieldKind::Array, "[]", "the choices: texts or {\"text\": ...} objects",
                             [](Dropdown& d, const SerializedValue& v, const InstanceRefs&) {
                               std::vector<std::string> texts;
                               // The inner AsString supplies the fallback for the outer one, so a
                               // plain string is used as it is and an object gives its "text"
                               // member. ["Low", {"text": "High"}] becomes Low, High, in the order
                               // of the list.
                               for (const auto& o : v.items()) texts.push_back(o.AsString(o["text"].AsString()));
                               d.AddOptions(texts);
                             }),
            Custom<Dropdown>("value", FieldKind::Int, "0", "index of the choice",
                             [](Dropdown& d, const SerializedValue& v, const InstanceRefs&) {
                               d.SetValueWithoutNotify(static_cast<int32_t>(v.AsInt(d.value())));
                             })}));
  ComponentTypes::Register<InputField>(
      "InputField", "an editable text",
      Join(SelectableFields<InputField>(),
           {Int<InputField>("characterLimit", &InputField::characterLimit, "0", "most characters; 0: no limit"),
            EnumField<InputField>("contentType", &InputField::contentType, "0",
                                  "0 standard, 2 integer number, 3 decimal number, 4 alphanumeric"),
            Bool<InputField>("readOnly", &InputField::readOnly, "false", "cannot be edited"),
            Ref<InputField>("textComponent", &InputField::textComponent, "the Text showing the input"),
            Ref<InputField>("textLabel", &InputField::textLabel, "the TextMeshLabel showing the input"),
            Custom<InputField>("placeholder", FieldKind::ObjectRef, "", "the object shown while empty",
                               [](InputField& i, const SerializedValue& v, const InstanceRefs& refs) {
                                 // This refers to a GameObject and not to a component, so it is
                                 // resolved and made weak by hand where the two text references
                                 // use Ref.
                                 i.placeholder = PointerEventData::Weak(refs.ResolveAs<GameObject>(v));
                               }),
            Custom<InputField>("text", FieldKind::String, "\"\"", "the starting text",
                               [](InputField& i, const SerializedValue& v, const InstanceRefs&) {
                                 i.SetTextWithoutNotify(v.AsString(i.text()));
                               })}));
  using LE = LayoutElement;
  // The six sizes default to -1 and not 0, because 0 is a size an object can ask for; the negative
  // number keeps "not set" apart from it.
  ComponentTypes::Register<LayoutElement>(
      "LayoutElement", "sizes a layout group uses for its object (-1: not set)",
      Fields<LE>{Bool<LE>("ignoreLayout", &LE::ignoreLayout, "false", "layout groups leave it alone"),
                 Float<LE>("minWidth", &LE::minWidth, "-1", "minimum width"),
                 Float<LE>("minHeight", &LE::minHeight, "-1", "minimum height"),
                 Float<LE>("preferredWidth", &LE::preferredWidth, "-1", "preferred width"),
                 Float<LE>("preferredHeight", &LE::preferredHeight, "-1", "preferred height"),
                 Float<LE>("flexibleWidth", &LE::flexibleWidth, "-1", "share of the spare width"),
                 Float<LE>("flexibleHeight", &LE::flexibleHeight, "-1", "share of the spare height")});
  // One text serves both axes. A string literal lives for the whole run, so a pointer to it stays
  // valid after this function returns.
  constexpr const char* kFit = "0 unconstrained, 1 minimum size, 2 preferred size";
  ComponentTypes::Register<ContentSizeFitter>(
      "ContentSizeFitter", "sizes its RectTransform to its content",
      Fields<ContentSizeFitter>{
          EnumField<ContentSizeFitter>("horizontalFit", &ContentSizeFitter::horizontalFit, "0", kFit),
          EnumField<ContentSizeFitter>("verticalFit", &ContentSizeFitter::verticalFit, "0", kFit)});
  // The ratio is width over height, so at 1.5 a width of 300 goes with a height of 200.
  ComponentTypes::Register<AspectRatioFitter>(
      "AspectRatioFitter", "keeps its RectTransform at an aspect ratio",
      Fields<AspectRatioFitter>{
          EnumField<AspectRatioFitter>(
              "aspectMode", &AspectRatioFitter::aspectMode, "0",
              "0 none, 1 width controls height, 2 height controls width, 3 fit in parent, 4 envelope parent"),
          Float<AspectRatioFitter>("aspectRatio", &AspectRatioFitter::aspectRatio, "1", "width divided by height")});
  ComponentTypes::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup", "lays its children out in a row",
                                                  LineFields<HorizontalLayoutGroup>());
  ComponentTypes::Register<VerticalLayoutGroup>("VerticalLayoutGroup", "lays its children out in a column",
                                                LineFields<VerticalLayoutGroup>());
  using GL = GridLayoutGroup;
  // Builds on LayoutGroupFields and not LineFields, since a grid gives its cells one size and
  // spaces them on two axes. constraintCount has a meaning with constraint 1 or 2: with two fixed
  // columns, five children take three rows.
  ComponentTypes::Register<GridLayoutGroup>(
      "GridLayoutGroup", "lays its children out in a grid",
      Join(LayoutGroupFields<GL>(),
           {Vec2<GL>("cellSize", &GL::cellSize, "[100, 100]", "size of each cell"),
            Vec2<GL>("spacing", &GL::spacing, "[0, 0]", "space between cells"),
            EnumField<GL>("startCorner", &GL::startCorner, "0",
                          "0 upper left, 1 upper right, 2 lower left, 3 lower right"),
            EnumField<GL>("startAxis", &GL::startAxis, "0", "0 fills rows first, 1 columns first"),
            EnumField<GL>("constraint", &GL::constraint, "0", "0 flexible, 1 fixed column count, 2 fixed row count"),
            Int<GL>("constraintCount", &GL::constraintCount, "2", "the fixed count")}));
}

void RegisterAll() {
  RegisterControls();
  using RT = RectTransform;
  // sizeDelta is added to the rectangle between the anchors. With both anchors at [0.5, 0.5] that
  // rectangle is empty, so [100, 100] is the size itself. With anchors [0, 0] and [1, 1] in an 800
  // by 600 parent, [-20, -20] gives 780 by 580.
  ComponentTypes::Register<RectTransform>(
      "RectTransform", "a UI object's rectangle, placed relative to its parent's",
      Fields<RT>{Vec2<RT>("anchorMin", &RT::anchorMin, "[0.5, 0.5]", "lower-left anchor, as parts of the parent"),
                 Vec2<RT>("anchorMax", &RT::anchorMax, "[0.5, 0.5]", "upper-right anchor, as parts of the parent"),
                 Vec2<RT>("pivot", &RT::pivot, "[0.5, 0.5]", "the point it is placed and scaled around"),
                 Vec2<RT>("anchoredPosition", &RT::anchoredPosition, "[0, 0]", "pivot position from the anchors"),
                 Vec2<RT>("sizeDelta", &RT::sizeDelta, "[100, 100]", "size beyond the anchors' rectangle")});
  ComponentTypes::Register<Canvas>(
      "Canvas", "the root the UI below it is drawn on",
      Fields<Canvas>{
          String<Canvas>("sortingLayerName", &Canvas::sortingLayerName, "\"Default\"", "sorting layer"),
          Int<Canvas>("sortingOrder", &Canvas::sortingOrder, "0", "order within the layer"),
          Bool<Canvas>("overrideSorting", &Canvas::overrideSorting, "false", "a nested canvas sorts on its own"),
          EnumField<Canvas>("renderMode", &Canvas::renderMode, "0",
                            "0 screen-space overlay, 1 screen-space camera, 2 world space")});
  // Against [1280, 720], a 1920 by 1440 screen is 1.5 times as wide and 2 times as high;
  // matchWidthOrHeight 0 goes by the 1.5 and 1 by the 2.
  ComponentTypes::Register<CanvasScaler>(
      "CanvasScaler", "scales a canvas from a reference resolution to the screen",
      Fields<CanvasScaler>{Vec2<CanvasScaler>("referenceResolution", &CanvasScaler::referenceResolution, "[1280, 720]",
                                              "the resolution the UI is laid out for"),
                           Float<CanvasScaler>("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight, "0",
                                               "0 matches the width, 1 the height")});
  // Text keeps its string in a public member, so it is bound directly where TextMeshLabel needs
  // set_text. The defaults repeat Text.h: size 24, and 0 for UpperLeft, Wrap and Truncate. A
  // changed initialiser or enum value there must be changed here too.
  ComponentTypes::Register<Text>(
      "Text", "a label",
      Join(GraphicFields<Text>(),
           {String<Text>("text", &Text::text, "\"\"", "the text"),
            Int<Text>("fontSize", &Text::fontSize, "24", "point size"),
            EnumField<Text>("alignment", &Text::alignment, "0", kAnchor),
            EnumField<Text>("horizontalOverflow", &Text::horizontalOverflow, "0", "0 wraps lines, 1 overflows"),
            EnumField<Text>("verticalOverflow", &Text::verticalOverflow, "0",
                            "0 truncates lines below the rectangle, 1 overflows")}));
  // The fill fields belong to type 3, and fillOrigin is read according to fillMethod. The numbers
  // listed for type skip 2, so they are not positions in the text.
  ComponentTypes::Register<Image>(
      "Image", "a sprite, a plain colour without one",
      Join(GraphicFields<Image>(),
           {Custom<Image>("sprite", FieldKind::AssetRef, "",
                          "the sprite: a sprite asset, or {\"$asset\": ATLAS, \"$sprite\": NAME} for one of an atlas",
                          [](Image& i, const SerializedValue& v, const InstanceRefs&) {
                            // A value that yields no sprite leaves the present one in place. The
                            // whole field value is passed on, because a sprite of an atlas is
                            // named by two keys.
                            if (auto sprite = SpriteAtlas::SpriteOfField(v)) i.sprite = sprite;
                          }),
            EnumField<Image>("type", &Image::type, "0", "0 simple, 1 sliced, 3 filled"),
            EnumField<Image>("fillMethod", &Image::fillMethod, "0",
                             "0 horizontal, 1 vertical, 2 radial 90, 3 radial 180, 4 radial 360"),
            Int<Image>("fillOrigin", &Image::fillOrigin, "0", "where the fill starts (per method)"),
            Bool<Image>("fillClockwise", &Image::fillClockwise, "true", "radial fills run clockwise"),
            Custom<Image>("fillAmount", FieldKind::Float, "1", "filled part, 0-1",
                          [](Image& i, const SerializedValue& v, const InstanceRefs&) {
                            i.set_fillAmount(F(v, i.fillAmount()));
                          }),
            Float<Image>("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold, "0",
                         "pointer hits need at least this alpha")}));
  ComponentTypes::Register<RawImage>(
      "RawImage", "a texture",
      Join(GraphicFields<RawImage>(),
           {Custom<RawImage>("texture", FieldKind::AssetRef, "", "the texture",
                             [](RawImage& i, const SerializedValue& v, const InstanceRefs&) {
                               // Assigned only when the value yields an asset, so a failed lookup
                               // does not wipe a texture set before.
                               if (auto texture = v.assetAs<Asset>()) i.texture = texture;
                             }),
            Custom<RawImage>("uvRect", FieldKind::Rect, "[0, 0, 1, 1]", "the part of the texture shown",
                             [](RawImage& i, const SerializedValue& v, const InstanceRefs&) {
                               // The rectangle is in parts of the texture, so [0.5, 0, 0.5, 1]
                               // shows its right half.
                               i.uvRect = ReadRect(v, i.uvRect);
                             })}));
  // The fill and handle are placed when the slider wakes, after their own fields.
  ComponentTypes::Register<Slider>(
      "Slider", "a value between a minimum and a maximum",
      Join(SelectableFields<Slider>(),
           {Bool<Slider>("wholeNumbers", &Slider::wholeNumbers, "false", "the value is rounded"),
            Custom<Slider>(
                "minValue", FieldKind::Float, "0", "the least value",
                [](Slider& s, const SerializedValue& v, const InstanceRefs&) { s.set_minValue(F(v, s.minValue())); }),
            Custom<Slider>(
                "maxValue", FieldKind::Float, "1", "the greatest value",
                [](Slider& s, const SerializedValue& v, const InstanceRefs&) { s.set_maxValue(F(v, s.maxValue())); }),
            Custom<Slider>("value", FieldKind::Float, "0", "the starting value",
                           [](Slider& s, const SerializedValue& v, const InstanceRefs&) {
                             s.SetValueWithoutNotify(F(v, s.value()));
                           }),
            Ref<Slider>("fillRect", &Slider::fillRect, "the RectTransform stretched up to the value"),
            Ref<Slider>("handleRect", &Slider::handleRect, "the RectTransform placed at the value")}));
  // Button has no fields of its own here, so the shared list is passed without Join.
  ComponentTypes::Register<Button>("Button", "a control that reports clicks", SelectableFields<Button>());
}

}  // namespace

// May be called repeatedly and from several threads: call_once lets one caller run RegisterAll
// while the others wait, and later calls return at once. If RegisterAll throws, the flag stays
// unset and the next call runs it again from the start.
void RegisterUIComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
