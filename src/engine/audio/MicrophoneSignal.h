#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine {

// What the headless microphone hears: silence, a sine tone, or a WAV file (mixed down to
// mono, resampled to the rate a recording asks for, repeated). Each recording hears the
// signal from its beginning. Main thread only.
class MicrophoneSignal {
 public:
  enum class Kind { None, Silence, Tone, Wav };

  // "" (silence), "none" (no microphone at all), "tone:HZ" or "wav:PATH". None for a
  // text of another form, with the reason in `error`. A WAV file that cannot be read
  // gives a silent microphone and an error text as well.
  static std::optional<MicrophoneSignal> Parse(const std::string& text, std::string* error);
  static MicrophoneSignal Silence() { return MicrophoneSignal(Kind::Silence); }
  static MicrophoneSignal Tone(double hertz, float amplitude = 0.5f);
  static MicrophoneSignal FromSamples(std::vector<float> mono, int32_t sampleRate);

  Kind kind() const { return kind_; }
  // Samples from signal frame `start` at `rate`.
  void Fill(int64_t start, std::span<float> out, int32_t rate);

 private:
  explicit MicrophoneSignal(Kind kind) : kind_(kind) {}
  Kind kind_;
  double hertz_ = 0;
  float amplitude_ = 0;
  std::vector<float> samples_;
  int32_t sampleRate_ = 0;
  std::map<int32_t, std::vector<float>> resampled_;  // the file at each rate asked for
};

}  // namespace Engine
