/*
 * Forwards every static call to the current player's clock state, or to one fallback state shared
 * by all calls made without a player.
 */
#include "Time.h"

#include <algorithm>

#include "Clock.h"
#include "PlayerContext.h"

namespace Engine {
namespace {

TimeState& T() {
  // Being static, it keeps what a setter stored while no player was current.
  static TimeState fallback;
  PlayerContext* context = PlayerContext::Current();
  return context ? context->time() : fallback;
}

}  // namespace

float Time::deltaTime() { return T().deltaTime; }
float Time::unscaledDeltaTime() { return T().unscaledDeltaTime; }
double Time::time() { return T().time; }
double Time::unscaledTime() { return T().unscaledTime; }
double Time::realtimeSinceStartup() {
  const TimeState& t = T();
  if (t.fixedStep) return t.unscaledTime;
  return static_cast<double>(Clock::NowTicks() - t.startTicks) / Clock::kTicksPerSecond;
}
bool Time::fixedStep() { return T().fixedStep; }
int64_t Time::frameCount() { return T().frameCount; }
float Time::timeScale() { return T().timeScale; }
// Negative scales become 0, and so does NaN, because std::max returns its first argument when the
// comparison is false.
void Time::set_timeScale(float value) { T().timeScale = std::max(0.0f, value); }
float Time::fixedDeltaTime() { return T().fixedDeltaTime; }
void Time::set_fixedDeltaTime(float value) { T().fixedDeltaTime = value; }

}  // namespace Engine
