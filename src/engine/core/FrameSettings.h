#pragma once

namespace Engine {

// The current player's frame-rate settings, which its frame loop paces by.
class FrameSettings {
 public:
  static int vSyncCount();
  // Clamped to 0-4.
  static void set_vSyncCount(int value);
  static int targetFrameRate();
  static void set_targetFrameRate(int value);
};

}  // namespace Engine
