#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Vector.h"
#include "engine/ui/InputScript.h"

namespace Engine {

// Where rendered frames are shown outside the engine (a desktop window), and where the
// input of whoever looks at them comes from. The engine itself never opens a display:
// a presenter is made by the program and handed the frames. Main thread only.
class FramePresenter {
 public:
  virtual ~FramePresenter() = default;
  // Shows `rgba` (width x height pixels, rows top to bottom) and appends the input that
  // arrived since the last call to `input`, in screen pixels with the origin at the
  // bottom left, in the order it arrived. False once the viewer has closed it.
  virtual bool Present(int width, int height, const std::vector<uint8_t>& rgba, std::vector<InputAction>& input) = 0;
  // The viewer's desktop clipboard, where it has one: false when it has none.
  virtual bool ClipboardText(std::string&) { return false; }
  virtual bool SetClipboardText(const std::string&) { return false; }
};

// A frame of screen pixels shown as large as it fits in a window, keeping its aspect,
// centred between bars; maps window pixels (origin top left) back to screen pixels.
// Header only: the window module uses it without the engine's library.
struct Letterbox {
  int x = 0, y = 0, width = 0, height = 0;  // the picture inside the window

  static Letterbox Fit(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
    if (screenWidth <= 0 || screenHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
    // Integer cross-multiplication: the side that fits exactly stays exact.
    Letterbox box;
    if (static_cast<int64_t>(windowWidth) * screenHeight <= static_cast<int64_t>(windowHeight) * screenWidth) {
      box.width = windowWidth;
      box.height = std::max<int>(
          1, static_cast<int>(std::lround(static_cast<double>(windowWidth) * screenHeight / screenWidth)));
    } else {
      box.height = windowHeight;
      box.width = std::max<int>(
          1, static_cast<int>(std::lround(static_cast<double>(windowHeight) * screenWidth / screenHeight)));
    }
    box.x = (windowWidth - box.width) / 2;
    box.y = (windowHeight - box.height) / 2;
    return box;
  }
  // The screen point under the centre of a window pixel (column, row from the top);
  // pixels of the bars map outside the screen.
  Vector2 ToScreen(float windowX, float windowY, int screenWidth, int screenHeight) const {
    if (width <= 0 || height <= 0) return {-1, -1};
    const float sx =
        (windowX + 0.5f - static_cast<float>(x)) * static_cast<float>(screenWidth) / static_cast<float>(width);
    const float sy =
        (windowY + 0.5f - static_cast<float>(y)) * static_cast<float>(screenHeight) / static_cast<float>(height);
    return {sx, static_cast<float>(screenHeight) - sy};
  }
};

}  // namespace Engine
