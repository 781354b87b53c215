#include "HostConfig.h"

namespace QuonPlugin {

HostConfig& HostConfig::Instance() {
  // Never destroyed: the delivery thread may still use it while statics go away at exit.
  static auto* config = new HostConfig;
  return *config;
}

std::optional<std::string> HostConfig::internalStoragePath() const {
  std::lock_guard lock(mutex_);
  return internalStoragePath_;
}

void HostConfig::set_internalStoragePath(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  internalStoragePath_ = std::move(path);
}

int32_t HostConfig::keyboardHeight() const {
  std::lock_guard lock(mutex_);
  return keyboardHeight_;
}

void HostConfig::set_keyboardHeight(int32_t height) {
  std::lock_guard lock(mutex_);
  keyboardHeight_ = height;
}

std::optional<std::string> HostConfig::packagePath() const {
  std::lock_guard lock(mutex_);
  return packagePath_;
}

void HostConfig::set_packagePath(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  packagePath_ = std::move(path);
}

void HostConfig::Clear() {
  std::lock_guard lock(mutex_);
  internalStoragePath_.reset();
  keyboardHeight_ = 0;
  packagePath_.reset();
}

}  // namespace QuonPlugin
