#pragma once
#include <cstdint>

namespace Engine {

// A place in a rectangle: rows upper, middle, lower; columns left, center, right.
enum class TextAnchor : int32_t {
  UpperLeft = 0,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

}  // namespace Engine
