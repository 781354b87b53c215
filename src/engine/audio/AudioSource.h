#pragma once
#include <memory>

#include "engine/assets/AudioClip.h"
#include "engine/core/Component.h"

namespace Engine {

class AudioSystem;

// Plays a clip into the mix of the player's audio system. Time advances with the
// frames the mixer renders (the engine's sample clock), not with the game's delta.
// A source that reaches the end of a clip without looping stops there: isPlaying turns
// false and time reads the clip's length until Play (which starts over) or Stop.
// A looping source wraps. Volume is clamped to 0..1. With playOnAwake the source
// starts its clip at its Start and whenever it is enabled again later.
// Main thread only.
class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  // Stops and rewinds.
  void set_clip(std::shared_ptr<AudioClip> clip);
  bool loop() const { return loop_; }
  void set_loop(bool value) { loop_ = value; }
  float volume() const { return volume_; }
  void set_volume(float value);
  bool playOnAwake() const { return playOnAwake_; }
  void set_playOnAwake(bool value) { playOnAwake_ = value; }

  // Plays from the current time, or from the start after the clip ended. Nothing without a
  // live clip.
  void Play();
  // Stops and rewinds to 0.
  void Stop();
  // Keeps the time; UnPause resumes. Only a playing source pauses.
  void Pause();
  void UnPause();
  // Playing and not paused.
  bool isPlaying() const { return playing_ && !paused_; }

  // Seconds into the clip; 0 without one.
  float time() const;
  // Clamped to the clip; ignored without a clip.
  void set_time(float seconds);
  // Frames into the clip.
  int32_t timeSamples() const;

  // Mixes `frames` output frames into `out` (interleaved, `channels` per frame, at
  // `rate`) with `gain`, and advances. Called by the mixer.
  void MixInto(float* out, int32_t frames, int32_t channels, int32_t rate, float gain);
  // Advances without sound (no listener hears it).
  void Advance(int32_t frames, int32_t rate);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  friend class AudioSystem;
  bool Live() const { return clip_ && !clip_->destroyed() && clip_->samples() > 0; }
  // Ends or wraps at the clip's end; false when the source stopped.
  bool WrapOrEnd();

  AudioSystem* system_ = nullptr;
  std::shared_ptr<AudioClip> clip_;
  bool loop_ = false;
  float volume_ = 1;
  bool playOnAwake_ = true;
  bool playing_ = false;
  bool paused_ = false;
  bool startedOnce_ = false;
  double position_ = 0;  // in clip frames
};

// Hears the mix: without an enabled listener the sources still advance but the mix is
// silent. `volume` scales and `pause` halts everything (sources keep their time).
// Main thread only.
class AudioListener : public Component {
 public:
  AudioListener();
  ~AudioListener() override;
  static float volume();
  static void set_volume(float value);
  static bool pause();
  static void set_pause(bool value);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AudioSystem;
  AudioSystem* system_ = nullptr;
  bool hearing_ = false;  // enabled (OnEnable without OnDisable since)
};

}  // namespace Engine
