/*
 * Keeps the list of active audio players, steps them and reuses them through a pool. CreatePlayer
 * takes a usable pooled player or makes one under the shared root object, Update steps those in
 * s_Players, and RecyclePlayer moves one back to the pool. All state is static to this file and
 * has no lock.
 */
#include "AudioMgr.h"

#include <algorithm>
#include <vector>

#include "core/ObjectPool.h"

namespace QuonCore::Audio {
namespace {
bool s_Inited = false;
std::weak_ptr<Engine::GameObject> s_Root;
std::vector<std::shared_ptr<AudioPlayer>> s_Players;
std::unique_ptr<ObjectPool<AudioPlayer>> s_PlayerPool;
std::unique_ptr<AudioRecorder> s_Recorder;

ObjectPool<AudioPlayer>& Pool() {
  if (!s_PlayerPool) s_PlayerPool = std::make_unique<ObjectPool<AudioPlayer>>(32);
  return *s_PlayerPool;
}
}  // namespace

void AudioMgr::Init() {
  s_Players.clear();
  s_Players.reserve(8);
  Pool();
  s_Inited = true;
}

void AudioMgr::Update() {
  // The starting count keeps players created by callbacks from prolonging the pass; the check
  // against the current size covers a list that shrinks.
  const size_t count = s_Players.size();
  for (size_t i = 0; i < count && i < s_Players.size(); ++i) {
    // A callback may recycle players; hold this one through its step.
    auto player = s_Players[i];
    player->Update();
  }
}

void AudioMgr::Release() {
  // The list is emptied before recycling starts, so a RecyclePlayer call made meanwhile finds
  // nothing and cannot disturb this loop.
  auto players = std::move(s_Players);
  s_Players.clear();
  for (auto& p : players) Pool().Recycle(p);
  if (s_Recorder) {
    s_Recorder->Release();
    s_Recorder.reset();
  }
  s_Inited = false;
}

bool AudioMgr::isInited() { return s_Inited; }

AudioRecorder& AudioMgr::GetRecorder() {
  if (!s_Recorder) s_Recorder = std::make_unique<AudioRecorder>();
  return *s_Recorder;
}

std::shared_ptr<AudioPlayer> AudioMgr::CreatePlayer() {
  std::shared_ptr<AudioPlayer> player;
  // Players pooled under an earlier scene lost their objects with it.
  while ((player = Pool().Get()) && !player->IsUsable()) {
  }
  if (!player) player = AudioPlayer::Create(GetRoot());
  s_Players.push_back(player);
  return player;
}

void AudioMgr::RecyclePlayer(const std::shared_ptr<AudioPlayer>& player) {
  if (!player) return;
  auto it = std::find(s_Players.begin(), s_Players.end(), player);
  // A second recycle of the same player stops here, so it cannot enter the pool twice.
  if (it == s_Players.end()) return;
  s_Players.erase(it);
  Pool().Recycle(player);
}

// The weak reference does not keep the root alive. Once it is gone, an object of that name is
// looked up before a new one is created, and the listener is added again if missing.
Engine::GameObject* AudioMgr::GetRoot() {
  auto root = s_Root.lock();
  if (Engine::Object::IsNull(root)) {
    Engine::GameObject* found = Engine::GameObject::Find("AudioManager");
    root = found ? std::static_pointer_cast<Engine::GameObject>(found->shared_from_this())
                 : Engine::GameObject::Create("AudioManager");
    s_Root = root;
  }
  if (!root->GetComponent<Engine::AudioListener>()) root->AddComponent<Engine::AudioListener>();
  return root.get();
}

size_t AudioMgr::PlayerCount() { return s_Players.size(); }

}  // namespace QuonCore::Audio
