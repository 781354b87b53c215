#pragma once

namespace Engine {

// The current player's display size in pixels (0 without a player).
class Screen {
 public:
  static int width();
  static int height();
  // The host changes the display size (rotation, window resize).
  static void SetResolution(int width, int height);
};

}  // namespace Engine
