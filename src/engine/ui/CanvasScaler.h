#pragma once
#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

// Scales a canvas to the screen against a reference resolution; the match factor
// blends matching width (0) and height (1), in logarithmic space.
class CanvasScaler : public Component {
 public:
  Vector2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0;

  // Screen pixels per canvas unit for a screen of that size; 1 for a degenerate
  // reference or screen.
  float ScaleFactorFor(float screenWidth, float screenHeight) const;
};

}  // namespace Engine
