#pragma once
#include <string>

// The loading screen's executor, installed into GameLoading. Main thread only.
class IGameLoading {
 public:
  virtual ~IGameLoading() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetVersion(const std::string& version) = 0;
  virtual void SetVersion2(const std::string& version) = 0;
  virtual void SetTips(const std::string& tips) = 0;
  // `value` is the bar's target (executors may ignore it); a non-zero `duration`
  // runs the fill animation over that many seconds, zero stops it where it is.
  virtual void SetProgressBar(float value, float duration) = 0;
  virtual void Update() = 0;
};
