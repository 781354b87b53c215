/*
 * Reads and writes the pacing fields directly in the current player's configuration; without a
 * player, reads give 0 and -1 and writes are dropped.
 */
#include "FrameSettings.h"

#include <algorithm>

#include "PlayerContext.h"

namespace Engine {

int FrameSettings::vSyncCount() {
  PlayerContext* context = PlayerContext::Current();
  return context ? context->config().vSyncCount : 0;
}

void FrameSettings::set_vSyncCount(int value) {
  // A value of 7 is stored as 4, and -1 as 0.
  if (PlayerContext* context = PlayerContext::Current()) context->config().vSyncCount = std::clamp(value, 0, 4);
}

int FrameSettings::targetFrameRate() {
  PlayerContext* context = PlayerContext::Current();
  return context ? context->config().targetFrameRate : -1;
}

void FrameSettings::set_targetFrameRate(int value) {
  if (PlayerContext* context = PlayerContext::Current()) context->config().targetFrameRate = value;
}

}  // namespace Engine
