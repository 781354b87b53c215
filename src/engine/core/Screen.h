#pragma once

namespace Engine {

// The current player's display size in pixels (0 without a player).
class Screen {
 public:
  static int width();
  static int height();
  // The largest side a screen may have: the frames drawn for it (4 bytes a pixel) must fit.
  static constexpr int kMaxSide = 16384;
  // Whether a screen of this size can be held: each side 1 to kMaxSide pixels.
  static bool IsValidSize(long long width, long long height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
  }
  // The host changes the display size (rotation, window resize); a size that is not
  // valid is ignored (false).
  static bool SetResolution(int width, int height);
};

}  // namespace Engine
