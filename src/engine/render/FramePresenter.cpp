/*
 * Fits a screen's picture into a window between bars and maps window pixels back to screen points;
 * ToScreen reads the rectangle that Fit produced.
 */
#include "FramePresenter.h"

#include <algorithm>
#include <cmath>

namespace Engine {

Letterbox Letterbox::Fit(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
  if (screenWidth <= 0 || screenHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
  // Integer cross-multiplication: the side that fits exactly stays exact.
  Letterbox box;
  // An 800x600 screen in a 1000x600 window: 600000 > 480000, so the height limits, the picture is
  // 800 wide and x is 100.
  if (static_cast<int64_t>(windowWidth) * screenHeight <= static_cast<int64_t>(windowHeight) * screenWidth) {
    box.width = windowWidth;
    box.height =
        std::max<int>(1, static_cast<int>(std::lround(static_cast<double>(windowWidth) * screenHeight / screenWidth)));
  } else {
    box.height = windowHeight;
    box.width =
        std::max<int>(1, static_cast<int>(std::lround(static_cast<double>(windowHeight) * screenWidth / screenHeight)));
  }
  box.x = (windowWidth - box.width) / 2;
  box.y = (windowHeight - box.height) / 2;
  return box;
}

Vector2 Letterbox::ToScreen(float windowX, float windowY, int screenWidth, int screenHeight) const {
  if (width <= 0 || height <= 0) return {-1, -1};
  const float sx =
      (windowX + 0.5f - static_cast<float>(x)) * static_cast<float>(screenWidth) / static_cast<float>(width);
  const float sy =
      (windowY + 0.5f - static_cast<float>(y)) * static_cast<float>(screenHeight) / static_cast<float>(height);
  // The 0.5f above aims at the pixel's centre, and this flips y: with x = 100 and an 800x600
  // picture, window pixel (100, 0) gives (0.5, 599.5).
  return {sx, static_cast<float>(screenHeight) - sy};
}

}  // namespace Engine
