/*
 * Blends the width and height ratios of screen to reference into one scale.
 */
#include "CanvasScaler.h"

#include <algorithm>
#include <cmath>

namespace Engine {

float CanvasScaler::ScaleFactorFor(float screenWidth, float screenHeight) const {
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenWidth <= 0 || screenHeight <= 0) return 1;
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  const float logWidth = std::log2(screenWidth / referenceResolution.x);
  const float logHeight = std::log2(screenHeight / referenceResolution.y);
  // Ratios 2 and 0.5 have logs 1 and -1; a match of 0.5 gives 0, hence scale 1.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

}  // namespace Engine
