#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AudioOperError.h"
#include "core/ObjectPool.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"

namespace QuonCore::Audio {

// A play callback with an identity: two callbacks made from the same function (the same
// Lua function, or copies of one C++ callback) are equal, so a player can tell whether
// a new request comes from its current listener.
class AudioPlayCallback {
 public:
  AudioPlayCallback() = default;
  // A callback of its own identity.
  AudioPlayCallback(std::function<void(AudioPlayResult)> function)  // NOLINT: implicit on purpose
      : function_(std::make_shared<std::function<void(AudioPlayResult)>>(std::move(function))), key_(function_.get()) {
    if (!*function_) *this = AudioPlayCallback();
  }
  // A callback whose identity is `key` (e.g. the address of a Lua function).
  AudioPlayCallback(std::function<void(AudioPlayResult)> function, const void* key)
      : AudioPlayCallback(std::move(function)) {
    if (function_) key_ = key;
  }
  explicit operator bool() const { return function_ != nullptr; }
  void operator()(AudioPlayResult result) const {
    if (function_) (*function_)(result);
  }
  bool operator==(const AudioPlayCallback& other) const { return key_ == other.key_; }

 private:
  std::shared_ptr<std::function<void(AudioPlayResult)>> function_;
  const void* key_ = nullptr;
};

// One voice or clip player on its own scene object under the audio root, wrapping one
// engine audio source. AMR files are decoded on the worker pool, then played as an
// 8000 Hz clip. Pooled by AudioMgr; keeps its scene object and source while pooled.
// Main thread only; callbacks run inside Play, Stop, Update or the decode completion.
class AudioPlayer : public IResetInterface {
 public:
  // Made by AudioMgr; the player hangs under its root.
  static std::shared_ptr<AudioPlayer> Create(Engine::GameObject* root);
  ~AudioPlayer() override;

  // Both forms answer ArgsError (and start nothing) once the player is released.
  void Play(const std::string& audioPath, bool loop, AudioPlayCallback callback);
  void Play(std::shared_ptr<Engine::AudioClip> clip, bool loop, AudioPlayCallback callback);
  void Stop(bool notify);
  void Update();
  void SetVolume(float volume);
  float GetPlayTime() const;
  float GetAudioLength() const;
  void Seek(float time);
  void Pause();
  void Resume();
  void Clear();
  void Release();
  // Back to idle for the pool: silent, no clip, no callback.
  void Reset() override;

  Engine::GameObject* transform() const { return m_Transform.get(); }
  Engine::AudioSource* audioSource() const;
  bool IsPlaying() const;
  // Whether the player's scene object and source are still alive.
  bool IsUsable() const;

 private:
  AudioPlayer() = default;
  void OnAudioDecode(const std::string& path, const std::vector<float>* samples, int32_t length);

  std::shared_ptr<Engine::GameObject> m_Transform;
  std::shared_ptr<Engine::AudioSource> m_AudioSource;
  std::function<void(const std::string&, const std::vector<float>*, int32_t)> m_OnAudioDecode;
  std::shared_ptr<Engine::AudioClip> m_AudioClip;
  std::string m_AudioPath;
  bool m_Loop = false;
  AudioPlayCallback m_Callback;
};

}  // namespace QuonCore::Audio
