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
  // Fixed-step run: frames take a fixed delta whatever they last, and real time follows
  // game time (unscaledTime), so what a frame sees does not depend on the machine.
  bool fixedStep = false;
};

// Static views of the current player's clock; without a player, a clock that stands still.
class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static double time();
  static double unscaledTime();
  // Seconds since the player started: the wall clock's, or in a fixed-step run the sum
  // of the frames' unscaled deltas.
  static double realtimeSinceStartup();
  static bool fixedStep();
  static int64_t frameCount();
  static float timeScale();
  static void set_timeScale(float value);
  static float fixedDeltaTime();
  static void set_fixedDeltaTime(float value);
};

}  // namespace Engine
