#pragma once
#include <memory>

#include "AudioPlayer.h"
#include "AudioRecorder.h"

namespace QuonCore::Audio {

// Owner of the audio players, the single recorder and the scene object that hosts them;
// driven by the framework core. Main thread only.
class AudioMgr {
 public:
  static void Init();
  // Steps every handed-out player (the count is taken before the loop).
  static void Update();
  // Returns every player to the pool; ends and forgets the recorder.
  static void Release();
  static bool isInited();

  // The recorder, made on first use.
  static AudioRecorder& GetRecorder();
  // A pooled player (one whose scene object is still alive) or a new one.
  static std::shared_ptr<AudioPlayer> CreatePlayer();
  static void RecyclePlayer(const std::shared_ptr<AudioPlayer>& player);
  // The scene object "AudioManager" (found, or made), with an audio listener.
  static Engine::GameObject* GetRoot();

  static size_t PlayerCount();
};

}  // namespace QuonCore::Audio
