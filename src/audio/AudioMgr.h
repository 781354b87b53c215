#pragma once

namespace QuonCore::Audio {

// Owner of the audio players; driven by the framework core. Main thread only.
class AudioMgr {
 public:
  static void Init();
  static void Update();
  static void Release();
  static bool isInited();
};

}  // namespace QuonCore::Audio
