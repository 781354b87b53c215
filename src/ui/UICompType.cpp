/*
 * Converts component kinds to names and back by scanning one shared table, so both directions
 * agree.
 */
#include "UICompType.h"

#include <array>
#include <utility>

namespace QuonCore::UI {
namespace {

// Holds None, the kinds 1 to 31 and SceneObject: 33 rows. The size must change with the list: a
// spare row would be zero-filled, leaving a null name that ParseUICompType would then compare
// against.
constexpr std::array<std::pair<UICompType, const char*>, 33> kNames{{
    {UICompType::None, "None"},
    {UICompType::Text, "Text"},
    {UICompType::Image, "Image"},
    {UICompType::RawImage, "RawImage"},
    {UICompType::Mask, "Mask"},
    {UICompType::RectMask2D, "RectMask2D"},
    {UICompType::Button, "Button"},
    {UICompType::Toggle, "Toggle"},
    {UICompType::ToggleGroup, "ToggleGroup"},
    {UICompType::Slider, "Slider"},
    {UICompType::Scrollbar, "Scrollbar"},
    {UICompType::DropDown, "DropDown"},
    {UICompType::InputField, "InputField"},
    {UICompType::ScrollRect, "ScrollRect"},
    {UICompType::LoopHorizontalScrollRect, "LoopHorizontalScrollRect"},
    {UICompType::LoopVerticalScrollRect, "LoopVerticalScrollRect"},
    {UICompType::LayoutElement, "LayoutElement"},
    {UICompType::ContentSizeFitter, "ContentSizeFitter"},
    {UICompType::AspectRatioFitter, "AspectRatioFitter"},
    {UICompType::HorizontalLayoutGroup, "HorizontalLayoutGroup"},
    {UICompType::VerticalLayoutGroup, "VerticalLayoutGroup"},
    {UICompType::GridLayoutGroup, "GridLayoutGroup"},
    {UICompType::PointerHandler, "PointerHandler"},
    {UICompType::DragHandler, "DragHandler"},
    {UICompType::ScrollHandler, "ScrollHandler"},
    {UICompType::SelectHandler, "SelectHandler"},
    {UICompType::MoveHandler, "MoveHandler"},
    {UICompType::SubmitHandler, "SubmitHandler"},
    {UICompType::CancelHandler, "CancelHandler"},
    {UICompType::ButtonScale, "ButtonScale"},
    {UICompType::SpriteAnimation, "SpriteAnimation"},
    {UICompType::NoDrawGraphic, "NoDrawGraphic"},
    {UICompType::SceneObject, "SceneObject"},
}};

}  // namespace

// Returns a string literal, so the caller neither frees it nor worries about its lifetime.
const char* UICompTypeName(UICompType type) {
  for (const auto& [value, name] : kNames) {
    if (value == type) return name;
  }
  return "Unknown";
}

// The match is on the whole name and its case: "DropDown" gives 11, "Dropdown" gives no value. The
// name "None" is a successful parse to UICompType::None, which callers can tell apart from an
// unknown name.
std::optional<UICompType> ParseUICompType(std::string_view name) {
  for (const auto& [value, text] : kNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

}  // namespace QuonCore::UI
