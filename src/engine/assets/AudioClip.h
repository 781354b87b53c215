#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Asset.h"

namespace Engine {

// PCM samples in memory, interleaved floats in -1..1. Main thread only.
class AudioClip : public Asset {
 public:
  // A silent clip of `lengthSamples` frames; none when a figure is out of range
  // (frames 0..2^28, channels 1..16, frequency 1..768000). `stream` is recorded only.
  static std::shared_ptr<AudioClip> Create(std::string name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                                           bool stream = false);

  int32_t samples() const { return samples_; }  // frames (one sample per channel each)
  int32_t channels() const { return channels_; }
  int32_t frequency() const { return frequency_; }
  bool stream() const { return stream_; }
  float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / static_cast<float>(frequency_) : 0; }

  // Copies interleaved samples out from frame `offsetSamples`, as many as fit in both;
  // false for a destroyed clip or an offset outside the clip.
  bool GetData(std::span<float> data, int32_t offsetSamples) const;
  // Writes interleaved samples from frame `offsetSamples`; what does not fit is ignored.
  bool SetData(std::span<const float> data, int32_t offsetSamples);
  const std::vector<float>& data() const { return data_; }

  AudioClip(std::string name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);

 protected:
  void ReleaseData() override;

 private:
  int32_t samples_, channels_, frequency_;
  bool stream_;
  std::vector<float> data_;
};

// What a WAV file holds, read with every chunk length checked against the file.
struct WavData {
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t bitsPerSample = 0;
  bool isFloat = false;
  int32_t frames = 0;
  std::vector<float> samples;  // interleaved, -1..1
};

// RIFF/WAVE reader: PCM 8, 16, 24 and 32 bits, IEEE float 32 and 64 bits, plain or
// extensible format headers. Chunks other than "fmt " and "data" are skipped. None
// for anything malformed, truncated or unsupported; `error` then says why.
std::optional<WavData> ReadWav(std::span<const uint8_t> file, std::string* error = nullptr);
// A canonical 16-bit PCM WAV of the given interleaved samples (clamped to -1..1).
std::vector<uint8_t> WriteWav16(std::span<const float> samples, int32_t channels, int32_t sampleRate);

}  // namespace Engine
