#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace QuonCore::UI {

// The component kind a UIBehaviourItem stands for.
enum class UICompType : int32_t {
  None = 0,
  Text = 1,
  Image = 2,
  RawImage = 3,
  Mask = 4,
  RectMask2D = 5,
  Button = 6,
  Toggle = 7,
  ToggleGroup = 8,
  Slider = 9,
  Scrollbar = 10,
  DropDown = 11,
  InputField = 12,
  ScrollRect = 13,
  LoopHorizontalScrollRect = 14,
  LoopVerticalScrollRect = 15,
  LayoutElement = 16,
  ContentSizeFitter = 17,
  AspectRatioFitter = 18,
  HorizontalLayoutGroup = 19,
  VerticalLayoutGroup = 20,
  GridLayoutGroup = 21,
  PointerHandler = 22,
  DragHandler = 23,
  ScrollHandler = 24,
  SelectHandler = 25,
  MoveHandler = 26,
  SubmitHandler = 27,
  CancelHandler = 28,
  ButtonScale = 29,
  SpriteAnimation = 30,
  NoDrawGraphic = 31,
  SceneObject = 101,
};

// The member's name ("Text", "SceneObject"); "Unknown" for a value outside the table.
const char* UICompTypeName(UICompType type);
// The value of a member name (exact case); none when unknown.
std::optional<UICompType> ParseUICompType(std::string_view name);

}  // namespace QuonCore::UI
