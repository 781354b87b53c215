#pragma once

namespace QuonCore::UI {

// The UI manager the framework core drives. Main thread only.
class UIMgr {
 public:
  static void Init();
  static void Update();
  static void Release();
  static bool isInited();
};

}  // namespace QuonCore::UI
