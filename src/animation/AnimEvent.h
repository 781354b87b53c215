#pragma once
#include <cstdint>

namespace Game::Animation {

// A timed event of a state: reported to the listener when the state's time passes it.
struct AnimEvent {
  int32_t eventId = 0;
  float time = 0;
  // Orders by time: -1, 0 or 1.
  int CompareTo(const AnimEvent& other) const { return time < other.time ? -1 : (time > other.time ? 1 : 0); }
};

}  // namespace Game::Animation
