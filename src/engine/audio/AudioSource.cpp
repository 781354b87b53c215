#include "AudioSource.h"

#include <algorithm>
#include <cmath>

#include "AudioSystem.h"

namespace Engine {

AudioSource::AudioSource() : system_(AudioSystem::Current()) {
  if (system_) system_->Add(this);
}

AudioSource::~AudioSource() {
  if (system_) system_->Remove(this);
}

void AudioSource::OnDestroy() {
  playing_ = false;
  if (system_) system_->Remove(this);
  system_ = nullptr;
}

void AudioSource::Start() {
  startedOnce_ = true;
  if (playOnAwake_) Play();
}

void AudioSource::OnEnable() {
  if (startedOnce_ && playOnAwake_) Play();
}

void AudioSource::set_clip(std::shared_ptr<AudioClip> clip) {
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::set_volume(float value) { volume_ = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

void AudioSource::Play() {
  if (!Live()) return;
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
  position_ = std::clamp(static_cast<double>(seconds) * clip_->frequency(), 0.0, static_cast<double>(clip_->samples()));
}

int32_t AudioSource::timeSamples() const { return Live() ? static_cast<int32_t>(position_) : 0; }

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
  position_ += static_cast<double>(frames) * clip_->frequency() / rate;
  WrapOrEnd();
}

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
  for (int32_t f = 0; f < frames; ++f) {
    if (!WrapOrEnd()) return;
    // Linear interpolation between the two clip frames around the position; the next
    // frame of a looping clip's last one is its first.
    const auto i = static_cast<int64_t>(position_);
    const auto frac = static_cast<float>(position_ - static_cast<double>(i));
    const int64_t j = i + 1 < length ? i + 1 : (loop_ ? 0 : i);
    const float* a = data + i * clipChannels;
    const float* b = data + j * clipChannels;
    float* o = out + static_cast<ptrdiff_t>(f) * channels;
    if (clipChannels == 1 || channels == 1) {
      // Mono clips go to every channel; a mono output takes the clip's first channel.
      const float s = g * (a[0] + (b[0] - a[0]) * frac);
      for (int32_t c = 0; c < channels; ++c) o[c] += s;
    } else {
      o[0] += g * (a[0] + (b[0] - a[0]) * frac);
      o[1] += g * (a[1] + (b[1] - a[1]) * frac);
    }
    position_ += step;
  }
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
  return a ? a->listenerVolume : 1.0f;
}
void AudioListener::set_volume(float value) {
  if (AudioSystem* a = AudioSystem::Current()) a->listenerVolume = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}
bool AudioListener::pause() {
  AudioSystem* a = AudioSystem::Current();
  return a && a->listenerPause;
}
void AudioListener::set_pause(bool value) {
  if (AudioSystem* a = AudioSystem::Current()) a->listenerPause = value;
}

}  // namespace Engine
