#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AudioOutput.h"

namespace Engine {

// A real sound device through ALSA, for a developer who wants to hear the game. The
// audio system still paces the mix by the real-time clock; the device's buffer absorbs
// the difference between frames, and what does not fit is dropped rather than let the
// main thread wait (an underrun restarts the stream). Only built where ALSA is
// available; never chosen by default.
class AlsaAudioOutput : public IAudioOutput {
 public:
  // Whether this build has the backend at all.
  static bool Available();
  // Opens the PCM device `name` ("default", "hw:0", "null", ...) for 16-bit interleaved
  // output; none with the reason in `error`.
  static std::unique_ptr<AlsaAudioOutput> Open(const std::string& name, int32_t channels, int32_t sampleRate,
                                               std::string* error);
  ~AlsaAudioOutput() override;
  void Write(std::span<const float> interleaved) override;
  int64_t framesWritten() const { return written_; }
  int64_t framesDropped() const { return dropped_; }

 private:
  AlsaAudioOutput(void* pcm, int32_t channels) : pcm_(pcm), channels_(channels) {}
  void* pcm_;
  int32_t channels_;
  std::vector<int16_t> pcm16_;
  int64_t written_ = 0;
  int64_t dropped_ = 0;
};

}  // namespace Engine
