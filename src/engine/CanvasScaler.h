#pragma once
#include "Component.h"
#include "Vector.h"

namespace Engine {

// Scales a canvas to the screen against a reference resolution; the match factor
// blends matching width (0) and height (1).
class CanvasScaler : public Component {
 public:
  Vector2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0;
};

}  // namespace Engine
