#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace Engine {

// Where the mix goes. The audio system renders the frames that real time has made due
// and hands them over in order; a device that plays them for real would queue them.
// Called on the main thread.
class IAudioOutput {
 public:
  virtual ~IAudioOutput() = default;
  // Interleaved frames of the system's channel count and sample rate.
  virtual void Write(std::span<const float> interleaved) = 0;
};

// The default device: consumes every frame, plays nothing.
class VirtualAudioOutput : public IAudioOutput {
 public:
  void Write(std::span<const float> interleaved) override { samples_ += static_cast<int64_t>(interleaved.size()); }
  int64_t samplesWritten() const { return samples_; }

 private:
  int64_t samples_ = 0;
};

// Writes the mix to a 16-bit PCM WAV file as it goes; the header's lengths are made
// right on every write, so the file is valid even if the process ends abruptly.
class WavFileOutput : public IAudioOutput {
 public:
  // None when the file cannot be created; `error` says why.
  static std::unique_ptr<WavFileOutput> Create(const std::string& path, int32_t channels, int32_t sampleRate,
                                               std::string* error);
  ~WavFileOutput() override;
  void Write(std::span<const float> interleaved) override;
  int64_t framesWritten() const { return samples_ / channels_; }

 private:
  WavFileOutput(std::FILE* file, std::string path, int32_t channels)
      : file_(file), path_(std::move(path)), channels_(channels) {}
  void PatchLengths();

  std::FILE* file_;
  std::string path_;
  int32_t channels_;
  int64_t samples_ = 0;
  bool failed_ = false;
};

}  // namespace Engine
