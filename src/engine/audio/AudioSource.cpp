/*
 * Plays clips by moving a fractional position, counted in clip frames, through the sample data,
 * and tracks which listeners can hear. Sources and listeners register with the current audio
 * system when constructed. The mixer then calls MixInto, or Advance when nobody listens, and both
 * leave the end of the clip to WrapOrEnd. The listener's volume and pause are kept in the audio
 * system, so all listeners share them.
 */
#include "AudioSource.h"

#include <algorithm>
#include <cmath>

#include "AudioSystem.h"

namespace Engine {

// Without a current system the source is never registered, so no mixer moves its time.
AudioSource::AudioSource() : system_(AudioSystem::Current()) {
  if (system_) system_->Add(this);
}

AudioSource::~AudioSource() {
  if (system_) system_->Remove(this);
}

void AudioSource::OnDestroy() {
  playing_ = false;
  if (system_) system_->Remove(this);
  // Cleared so that the destructor does not remove the source a second time.
  system_ = nullptr;
}

void AudioSource::Start() {
  startedOnce_ = true;
  if (playOnAwake_) Play();
}

void AudioSource::OnEnable() {
  // An enable that comes before Start plays nothing, since Start itself does the first play.
  if (startedOnce_ && playOnAwake_) Play();
}

void AudioSource::set_clip(std::shared_ptr<AudioClip> clip) {
  // The position counts frames of the old clip, so it is rewound before the clip changes.
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::set_volume(float value) { volume_ = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

void AudioSource::Play() {
  if (!Live()) return;
  // A finished source rests at exactly the clip's length, which is why Play rewinds from there; a
  // paused one continues where it was.
  if (position_ >= clip_->samples()) position_ = 0;
  playing_ = true;
  paused_ = false;
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0;
}

void AudioSource::Pause() {
  if (isPlaying()) paused_ = true;
}

void AudioSource::UnPause() {
  if (playing_) paused_ = false;
}

float AudioSource::time() const {
  if (!Live()) return 0;
  return static_cast<float>(position_ / clip_->frequency());
}

void AudioSource::set_time(float seconds) {
  if (!Live() || !std::isfinite(seconds)) return;
  // The clip's end is itself allowed: a looping source wraps from there to 0, any other stops at
  // the next mix.
  position_ = std::clamp(static_cast<double>(seconds) * clip_->frequency(), 0.0, static_cast<double>(clip_->samples()));
}

int32_t AudioSource::timeSamples() const { return Live() ? static_cast<int32_t>(position_) : 0; }

// Needs a live clip, because fmod by a length of 0 would give NaN. A looping clip of 1000 frames
// at position 2300.5 continues at 300.5, so several laps are handled in one step.
bool AudioSource::WrapOrEnd() {
  const auto length = static_cast<double>(clip_->samples());
  if (position_ < length) return true;
  if (loop_) {
    position_ = std::fmod(position_, length);
    return true;
  }
  position_ = length;
  playing_ = false;
  paused_ = false;
  return false;
}

void AudioSource::Advance(int32_t frames, int32_t rate) {
  if (!Live()) {
    playing_ = false;
    return;
  }
  // Converts output frames to clip frames: 480 frames at 48000 Hz move a 24000 Hz clip by 240.
  position_ += static_cast<double>(frames) * clip_->frequency() / rate;
  WrapOrEnd();
}

// Adds to what is already in the buffer, so sources sum and the caller must clear it first. The
// position moves by the ratio of clip rate to output rate per frame, which also resamples the
// clip.
void AudioSource::MixInto(float* out, int32_t frames, int32_t channels, int32_t rate, float gain) {
  if (!Live()) {
    playing_ = false;
    return;
  }
  const float g = gain * volume_;
  const double step = static_cast<double>(clip_->frequency()) / rate;
  const int32_t clipChannels = clip_->channels();
  const auto length = static_cast<int64_t>(clip_->samples());
  const float* data = clip_->data().data();
  // Mono clips go to every channel; a mono output takes a clip's first channel.
  const bool stereo = clipChannels > 1 && channels > 1;
  // Linear interpolation between the two clip frames around the position.
  auto mix = [&](float* o, int64_t i, int64_t j, float frac) {
    const float* a = data + i * clipChannels;
    const float* b = data + j * clipChannels;
    if (stereo) {
      o[0] += g * (a[0] + (b[0] - a[0]) * frac);
      o[1] += g * (a[1] + (b[1] - a[1]) * frac);
    } else {
      const float v = g * (a[0] + (b[0] - a[0]) * frac);
      for (int32_t c = 0; c < channels; ++c) o[c] += v;
    }
  };
  for (int32_t f = 0; f < frames;) {
    if (!WrapOrEnd()) return;
    // A run of frames whose next clip frame lies inside the clip needs no end checks.
    const double inside = static_cast<double>(length - 1) - position_;
    // With 100 clip frames, position 97.5 and step 0.5, inside is 1.5 and the run is 3 frames:
    // 97.5, 98 and 98.5. Position 99 has no next frame and takes the slower path below.
    const auto run = inside > 0 ? static_cast<int32_t>(std::min<double>(frames - f, std::ceil(inside / step))) : 0;
    if (run > 0) {
      float* o = out + static_cast<ptrdiff_t>(f) * channels;
      double p = position_;
      for (int32_t k = 0; k < run; ++k, p += step, o += channels) {
        // Adding step repeatedly gathers rounding error, so both indices are held to the last
        // frame.
        const int64_t i = std::min(static_cast<int64_t>(p), length - 1);
        mix(o, i, std::min(i + 1, length - 1), static_cast<float>(p - static_cast<double>(i)));
      }
      position_ = p;
      f += run;
      continue;
    }
    // The clip's last frame: the next one is the first of a looping clip.
    const auto i = static_cast<int64_t>(position_);
    // A clip that does not loop blends its last frame with itself, which holds the level instead
    // of reading past the end.
    mix(out + static_cast<ptrdiff_t>(f) * channels, i, loop_ ? 0 : i,
        static_cast<float>(position_ - static_cast<double>(i)));
    position_ += step;
    ++f;
  }
  // Settles an end reached on the last output frame now, so isPlaying is already false when this
  // returns.
  WrapOrEnd();
}

// --- listener -----------------------------------------------------------------------

AudioListener::AudioListener() : system_(AudioSystem::Current()) {
  if (system_) system_->listeners_.push_back(this);
}

AudioListener::~AudioListener() {
  if (system_) std::erase(system_->listeners_, this);
}

void AudioListener::OnEnable() { hearing_ = true; }
void AudioListener::OnDisable() { hearing_ = false; }

float AudioListener::volume() {
  AudioSystem* a = AudioSystem::Current();
  // With no player the volume reads as full and the setter does nothing.
  return a ? a->listenerVolume : 1.0f;
}
void AudioListener::set_volume(float value) {
  if (AudioSystem* a = AudioSystem::Current())
    a->listenerVolume = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}
bool AudioListener::pause() {
  AudioSystem* a = AudioSystem::Current();
  return a && a->listenerPause;
}
void AudioListener::set_pause(bool value) {
  if (AudioSystem* a = AudioSystem::Current()) a->listenerPause = value;
}

}  // namespace Engine
