#pragma once
#include <cstdint>

#include "engine/core/Clock.h"

namespace QuonCore {

// Per-frame stopwatch and frame budget in milliseconds. Main thread only.
class GameTime {
 public:
  // Recomputes the budget from the frame-rate settings.
  static void UpdateFrameTime();
  static float frameTime();
  // Begins (or resumes) timing this frame's work; the watch restarts on a new frame.
  static void Start();
  static void Stop();
  // frameTime minus the milliseconds measured so far this frame; may be negative.
  static float remainTime();

  static Engine::Stopwatch s_Watch;
  static int64_t s_CurrentFrame;
  static float s_FrameTime;
};

}  // namespace QuonCore
