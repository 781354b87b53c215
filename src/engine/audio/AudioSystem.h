#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AudioOutput.h"
#include "MicrophoneSignal.h"
#include "engine/assets/AudioClip.h"
#include "engine/core/Clock.h"
#include "engine/core/PlayerConfig.h"

namespace Engine {

class AudioSource;
class AudioListener;

// The player's audio: a mixer of every audio source on the engine's sample clock, the
// output device it feeds, and the microphone. The sample clock follows the real-time
// clock (Clock), or the clock SetClock gives (a fixed-step player's game time): each
// Update renders the frames that became due since the last one and records what the
// microphone heard meanwhile, so a ManualClock makes it deterministic. Main thread only.
class AudioSystem {
 public:
  static constexpr const char* kMicrophoneName = "Virtual Microphone";
  static constexpr int32_t kBlockFrames = 1024;

  explicit AudioSystem(const AudioConfig& config);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The current player's audio system; none without a player. Set by the player as it
  // becomes current.
  static AudioSystem* Current();
  static void SetCurrent(AudioSystem* system);

  // Renders the frames due by the clock into the output; records the microphone.
  void Update();
  // Mixes `frames` frames into `out` (interleaved, zeroed first) and advances the sources.
  void Render(float* out, int32_t frames);

  int32_t sampleRate() const { return sampleRate_; }
  int32_t channels() const { return channels_; }
  // Frames rendered since the start, and the same in seconds.
  int64_t dspFrames() const { return rendered_; }
  double dspTime() const { return static_cast<double>(rendered_) / sampleRate_; }

  // The clock the mix and the microphone follow from now on (not owned; none: Clock).
  // What was rendered and recorded so far stays: both go on from the new clock's now.
  // Set it before the first frame of a run.
  void SetClock(IClock* clock);

  // Replaces every device by `output`; none restores the virtual one alone.
  void SetOutput(std::unique_ptr<IAudioOutput> output);
  // The devices the mix goes to, the first one being the virtual device by default.
  const std::vector<std::unique_ptr<IAudioOutput>>& outputs() const { return outputs_; }
  void SetMicrophone(MicrophoneSignal signal);

  float listenerVolume = 1;
  bool listenerPause = false;
  // Listeners that are enabled.
  int32_t listenerCount() const;
  size_t sourceCount() const { return sources_.size(); }

  // Microphone operations (the Microphone facade forwards here).
  std::vector<std::string> MicrophoneDevices() const;
  std::shared_ptr<AudioClip> MicrophoneStart(const std::string& device, bool loop, int32_t lengthSec,
                                             int32_t frequency);
  void MicrophoneEnd(const std::string& device);
  bool MicrophoneIsRecording(const std::string& device);
  int32_t MicrophoneGetPosition(const std::string& device);

 private:
  friend class AudioSource;
  friend class AudioListener;
  void Add(AudioSource* source);
  void Remove(AudioSource* source);
  bool IsDevice(const std::string& device) const;
  // Writes what the microphone heard up to now into the recording clip.
  void Capture();
  int64_t Now() const;

  int32_t sampleRate_;
  int32_t channels_;
  IClock* clock_ = nullptr;
  int64_t startTicks_;
  int64_t rendered_ = 0;
  std::vector<std::unique_ptr<IAudioOutput>> outputs_;
  std::vector<AudioSource*> sources_;
  std::vector<AudioListener*> listeners_;
  std::vector<float> block_;

  MicrophoneSignal signal_ = MicrophoneSignal::Silence();
  struct Recording {
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    int32_t frequency = 0;
    int64_t startTicks = 0;
    int64_t captured = 0;  // signal frames written so far
    bool active = false;
  } recording_;
  std::vector<float> captureBuffer_;
};

// The microphones of the current player's audio system. An empty device name is the
// default device. Main thread only.
class Microphone {
 public:
  static std::vector<std::string> devices();
  // A new clip of lengthSec seconds at `frequency` that the device records into from now
  // on (a previous recording of the device ends). None for an unknown device or figures
  // out of range (1..3600 s, 1..768000 Hz, at most 2^25 frames in all). Without looping the recording ends when the
  // clip is full; with looping it wraps.
  static std::shared_ptr<AudioClip> Start(const std::string& deviceName, bool loop, int32_t lengthSec,
                                          int32_t frequency);
  static void End(const std::string& deviceName);
  static bool IsRecording(const std::string& deviceName);
  // The write position in the clip, in frames; 0 when not recording.
  static int32_t GetPosition(const std::string& deviceName);
};

}  // namespace Engine
