#pragma once
#include <cstdint>

namespace Engine {

// The clock state of a player, advanced by its frame loop.
struct TimeState {
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  double time = 0;
  double unscaledTime = 0;
  int64_t frameCount = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  double fixedAccumulator = 0;
  int64_t startTicks = 0;
};

// Static views of the current player's clock; without a player, a clock that stands still.
class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static double time();
  static double unscaledTime();
  static double realtimeSinceStartup();
  static int64_t frameCount();
  static float timeScale();
  static void set_timeScale(float value);
  static float fixedDeltaTime();
  static void set_fixedDeltaTime(float value);
};

}  // namespace Engine
