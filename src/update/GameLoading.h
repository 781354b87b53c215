#pragma once
#include <memory>
#include <string>

#include "IGameLoading.h"

// The loading-screen facade: every call forwards to the executor and does nothing
// without one. Main thread only.
class GameLoading {
 public:
  static void SetExecutor(std::shared_ptr<IGameLoading> executor);
  static const std::shared_ptr<IGameLoading>& executor();
  static void Show();
  static void Hide();
  static void SetVersion(const std::string& version);
  static void SetVersion2(const std::string& version);
  static void SetTips(const std::string& tips);
  static void SetProgressBar(float value, float duration);
  static void Update();
};
