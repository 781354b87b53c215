#pragma once
#include <functional>

// The launch update. StartProcess is called once per launch; the callback gets
// needReload once, when the update has finished. Main thread only.
class UpdateMgr {
 public:
  using CompletedCallback = std::function<void(bool needReload)>;
  static void StartProcess(CompletedCallback completedCallback);
  // The progress animation, once per frame.
  static void Update();
  static bool isStarted();
  static void Reset();
};
