#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace QuonPlugin {

// Device facts the host hands in through HostControl("configure"). Thread-safe.
class HostConfig {
 public:
  static HostConfig& Instance();

  std::optional<std::string> internalStoragePath() const;
  void set_internalStoragePath(std::optional<std::string> path);
  int32_t keyboardHeight() const;
  void set_keyboardHeight(int32_t height);
  // The package content folder behind the AssetMgr_ entry points: a directory or a zip file.
  std::optional<std::string> packagePath() const;
  void set_packagePath(std::optional<std::string> path);

  void Clear();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> internalStoragePath_;
  int32_t keyboardHeight_ = 0;
  std::optional<std::string> packagePath_;
};

}  // namespace QuonPlugin
