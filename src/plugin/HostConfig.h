#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace QuonPlugin {

// Device facts and the host configuration handed in through HostControl("configure").
// The host configuration decides what a phone's user or system would: permissions,
// picked images, scanned codes, the battery, scripted SDK answers (see README.md).
// Thread-safe.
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
  std::optional<std::string> externalStoragePath() const;
  void set_externalStoragePath(std::optional<std::string> path);
  // Where SaveImageToPhotoAlbum copies images.
  std::optional<std::string> photoAlbumPath() const;
  void set_photoAlbumPath(std::optional<std::string> path);
  // The application's meta-data values (GetAppMetaData).
  std::optional<std::string> metaData(const std::string& key) const;
  void set_metaData(std::map<std::string, std::string> values);
  // The package record (GetPackageInfo): identifier, version name...
  nlohmann::json packageInfo() const;
  void set_packageInfo(nlohmann::json info);
  // The host configuration object; {} when none was given.
  nlohmann::json host() const;
  void set_host(nlohmann::json host);

  void Clear();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> internalStoragePath_;
  int32_t keyboardHeight_ = 0;
  std::optional<std::string> packagePath_;
  std::optional<std::string> externalStoragePath_;
  std::optional<std::string> photoAlbumPath_;
  std::map<std::string, std::string> metaData_;
  nlohmann::json packageInfo_ = nlohmann::json::object();
  nlohmann::json host_ = nlohmann::json::object();
};

// Throws std::invalid_argument naming the first key or value that does not fit the
// host configuration's shape.
void ValidateHostConfiguration(const nlohmann::json& host);

}  // namespace QuonPlugin
