/*
 * Derives a frame's time budget from the engine's frame-rate settings and measures work against
 * it. Start and Stop bracket pieces of work whose times add up within one frame.
 */
#include "GameTime.h"

#include "engine/core/FrameSettings.h"
#include "engine/core/Time.h"

namespace QuonCore {

Engine::Stopwatch GameTime::s_Watch;
int64_t GameTime::s_CurrentFrame = -1;
float GameTime::s_FrameTime = 33.333332f;

void GameTime::UpdateFrameTime() {
  const int vSync = Engine::FrameSettings::vSyncCount();
  const int target = Engine::FrameSettings::targetFrameRate();
  if (vSync != 0) {
    // A vSync count takes precedence over the target rate: 2 gives 2 × 1000 / 30, about 66.7 ms.
    s_FrameTime = static_cast<float>(vSync) * 1000.0f / 30.0f;
  } else if (target != -1) {
    s_FrameTime = 1000.0f / static_cast<float>(target);
  } else {
    s_FrameTime = 33.333332f;
  }
}

float GameTime::frameTime() { return s_FrameTime; }

void GameTime::Start() {
  const int64_t frame = Engine::Time::frameCount();
  if (frame != s_CurrentFrame) {
    s_CurrentFrame = frame;
    s_Watch.Reset();
  }
  s_Watch.Stop();
  s_Watch.Start();
}

void GameTime::Stop() { s_Watch.Stop(); }

float GameTime::remainTime() { return s_FrameTime - static_cast<float>(s_Watch.ElapsedMilliseconds()); }

}  // namespace QuonCore
