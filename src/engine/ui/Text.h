#pragma once
#include <cstdint>
#include <string>

#include "Graphic.h"
#include "TextAnchor.h"

namespace Engine {

// Wrap: lines break to fit the width; Overflow: they run past it.
enum class HorizontalWrapMode : int32_t { Wrap = 0, Overflow = 1 };
// Truncate: lines below the rectangle are not drawn; Overflow: they are.
enum class VerticalWrapMode : int32_t { Truncate = 0, Overflow = 1 };

// A text label. Main thread only.
class Text : public Graphic {
 public:
  std::string text;
  int fontSize = 24;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
};

}  // namespace Engine
