#pragma once
#include <cmath>
#include <cstdint>

namespace QuonCore::Audio {

// A float sample as a signed 16-bit PCM sample: × 32768, truncated toward zero, clamped
// (so +1.0 becomes 32767 instead of wrapping to -32768); not-a-number is silence.
inline int16_t FloatToPcm16(float sample) {
  if (!std::isfinite(sample)) return sample > 0 ? 32767 : (sample < 0 ? -32768 : 0);
  const float scaled = std::trunc(sample * 32768.0f);
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(scaled);
}

}  // namespace QuonCore::Audio
