/*
 * Plays one clip or AMR file at a time on an engine audio source. Play with a path queues a
 * decode; OnAudioDecode wraps the samples in a clip and passes it to the other Play, which starts
 * the source and reports Start. Update watches the position and reports End. m_AudioPath names the
 * awaited decode and m_Callback the current listener; Stop clears both, so an older request can no
 * longer start a sound.
 */
#include "AudioPlayer.h"

#include "AmrDecodeTask.h"
#include "AudioRecorder.h"
#include "core/ThreadMgr.h"
#include "storage/IOUtils.h"

namespace QuonCore::Audio {

std::shared_ptr<AudioPlayer> AudioPlayer::Create(Engine::GameObject* root) {
  // make_shared cannot reach the private constructor.
  std::shared_ptr<AudioPlayer> player(new AudioPlayer());
  player->m_Transform = Engine::GameObject::Create("AudioPlayer");
  if (root) player->m_Transform->transform()->SetParent(root->transform());
  player->m_Transform->transform()->localPosition = {};
  player->m_AudioSource = player->m_Transform->AddComponent<Engine::AudioSource>();
  player->m_AudioSource->set_playOnAwake(false);
  // A decode may finish after the player is gone; it then has nobody to play for.
  std::weak_ptr<AudioPlayer> weak = player;
  player->m_OnAudioDecode = [weak](const std::string& path, const std::vector<float>* samples, int32_t length) {
    if (auto self = weak.lock()) self->OnAudioDecode(path, samples, length);
  };
  return player;
}

AudioPlayer::~AudioPlayer() = default;

Engine::AudioSource* AudioPlayer::audioSource() const {
  // The shared pointer can outlive the engine object's destruction, so a set pointer alone does
  // not prove the source usable.
  return Engine::Object::IsNull(m_AudioSource) ? nullptr : m_AudioSource.get();
}

bool AudioPlayer::IsUsable() const { return audioSource() != nullptr; }

bool AudioPlayer::IsPlaying() const {
  auto* source = audioSource();
  return source && source->isPlaying();
}

void AudioPlayer::Play(const std::string& audioPath, bool loop, AudioPlayCallback callback) {
  // A released player has no source left to play on.
  if (audioPath.empty() || !IsUsable()) {
    callback(AudioPlayResult::ArgsError);
    return;
  }
  if (!Util::IOUtils::FileExists(audioPath)) {
    callback(AudioPlayResult::FileNotExist);
    return;
  }
  // The old listener hears End only when a different one takes over; restarting with the same
  // callback sends none. Stop must come before the assignments below, since it clears m_AudioPath
  // and m_Callback.
  Stop(m_Callback && !(m_Callback == callback));
  m_AudioPath = audioPath;
  m_Callback = std::move(callback);
  m_Loop = loop;
  Util::Thread::ThreadMgr::Run(AmrDecodeTask::Get(audioPath, m_OnAudioDecode));
}

void AudioPlayer::OnAudioDecode(const std::string& path, const std::vector<float>* samples, int32_t length) {
  // A later Play or a Stop replaced this request.
  if (m_AudioPath.empty() || path != m_AudioPath) return;
  if (samples && length > 0) {
    // One channel at 8000 Hz: 16000 samples make a two-second clip.
    auto clip = Engine::AudioClip::Create("audio", length, 1, AudioRecorder::AMR_SAMPLERATE, false);
    if (clip) {
      clip->SetData(std::span<const float>(samples->data(), static_cast<size_t>(length)), 0);
      // The callback is passed as a copy with the same identity, so the Stop inside Play sends no
      // End. That Stop also empties m_AudioPath, so a second decode of the same file still under
      // way is dropped above.
      Play(std::move(clip), m_Loop, m_Callback);
      return;
    }
  }
  m_Callback(AudioPlayResult::DecodeError);
}

void AudioPlayer::Play(std::shared_ptr<Engine::AudioClip> clip, bool loop, AudioPlayCallback callback) {
  if (Engine::Object::IsNull(clip) || !IsUsable()) {
    callback(AudioPlayResult::ArgsError);
    return;
  }
  Stop(m_Callback && !(m_Callback == callback));
  auto* source = audioSource();
  source->set_clip(clip);
  source->set_loop(loop);
  source->Play();
  m_AudioClip = std::move(clip);
  m_Loop = loop;
  m_Callback = std::move(callback);
  m_Callback(AudioPlayResult::Start);
}

void AudioPlayer::Stop(bool notify) {
  // A decode still running for this player no longer plays when it completes.
  m_AudioPath.clear();
  if (auto* source = audioSource()) {
    source->Stop();
    source->set_time(0);
  }
  auto callback = std::move(m_Callback);
  // Emptied before the call, so that a callback which starts another sound sets a listener that
  // Stop does not erase.
  m_Callback = AudioPlayCallback();
  if (notify) callback(AudioPlayResult::End);
}

void AudioPlayer::Update() {
  if (!m_Callback || !m_AudioClip || m_Loop) return;
  auto* source = audioSource();
  // The end is judged by position, not by isPlaying, so a sound paused halfway is not taken for a
  // finished one.
  if (!source || source->time() < m_AudioClip->length()) return;
  auto callback = std::move(m_Callback);
  // With the listener gone, the next Update returns early and End is sent once.
  m_Callback = AudioPlayCallback();
  callback(AudioPlayResult::End);
}

void AudioPlayer::SetVolume(float volume) {
  if (auto* source = audioSource()) source->set_volume(volume);
}

float AudioPlayer::GetPlayTime() const {
  auto* source = audioSource();
  // -1 tells a missing source from a sound at its start, which is 0.
  return source ? source->time() : -1.0f;
}

float AudioPlayer::GetAudioLength() const {
  return Engine::Object::IsNull(m_AudioClip) ? -1.0f : m_AudioClip->length();
}

void AudioPlayer::Seek(float time) {
  auto* source = audioSource();
  if (source && source->clip()) source->set_time(time);
}

void AudioPlayer::Pause() {
  auto* source = audioSource();
  if (source && source->isPlaying()) source->Pause();
}

void AudioPlayer::Resume() {
  auto* source = audioSource();
  if (source && !source->isPlaying()) source->UnPause();
}

void AudioPlayer::Clear() {
  Stop(false);
  if (auto* source = audioSource()) source->set_clip(nullptr);
}

void AudioPlayer::Release() {
  // Stopping comes first, while the source can still be silenced and the listener told. The
  // pointers are kept; once the source is destroyed, audioSource gives null and Play answers
  // ArgsError.
  Stop(true);
  if (m_AudioSource) Engine::GameObject::Destroy(m_AudioSource.get());
  if (m_Transform) Engine::GameObject::Destroy(m_Transform.get());
}

void AudioPlayer::Reset() {
  // A pooled player must not go on sounding.
  Clear();
  m_Callback = AudioPlayCallback();
  m_Loop = false;
  m_AudioClip.reset();
  m_AudioPath.clear();
}

}  // namespace QuonCore::Audio
