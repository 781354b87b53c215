#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Asset.h"
#include "AsyncOperation.h"
#include "BundleFile.h"

namespace Engine {

class BundleOpenRequest;

// An open bundle file. Opening verifies the whole file (BundleFile::Read); assets are
// made on demand and the same object is handed out while it lives. References to
// other bundles resolve against the bundles open at load time, so dependencies must
// be opened first. Main thread only.
class AssetBundle : public Object {
 public:
  // None, with a warning in the engine log, when the file is missing or damaged.
  static std::shared_ptr<AssetBundle> Open(const std::string& path);
  static std::shared_ptr<AssetBundle> OpenFromMemory(std::vector<uint8_t> bytes, const std::string& label = "memory");
  // Reads and verifies the file on the shared worker pool.
  static std::shared_ptr<BundleOpenRequest> OpenAsync(const std::string& path);
  static std::vector<std::shared_ptr<AssetBundle>> OpenBundles();
  // The first open bundle whose stored name is `bundleName`.
  static std::shared_ptr<AssetBundle> FindOpen(std::string_view bundleName);
  // Closes every open bundle.
  static void CloseAll(bool destroyLoadedAssets);

  // Reads a whole bundle file for Open and OpenAsync; none when it cannot be read.
  // Must be thread-safe. A layer above installs one that also reads package files;
  // nullptr restores plain files.
  using FileReader = std::optional<std::vector<uint8_t>> (*)(const std::string& path);
  static void SetFileReader(FileReader reader);

  // The name stored in the file (the object's name).
  const std::string& bundleName() const { return name(); }
  const std::string& path() const { return path_; }
  bool isOpen() const { return image_ != nullptr; }

  // Every asset name, in stored order; empty once closed.
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view name) const;
  // The asset of that name: an exact match, else the first whose whole name or last
  // path segment equals `name` ignoring ASCII case. None when there is no such asset,
  // it is malformed (a warning names why), or the bundle is closed.
  std::shared_ptr<Object> LoadAsset(std::string_view name);
  template <typename T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return std::dynamic_pointer_cast<T>(LoadAsset(name));
  }
  // The same load, finished on the main thread when polled in a later frame.
  std::shared_ptr<AssetLoadRequest> LoadAssetAsync(std::string name);

  // Closes the bundle; with `destroyLoadedAssets` the assets it handed out that still
  // live are destroyed too, else they stay usable. The bundle object itself is
  // destroyed (Object::IsNull). Closing twice does nothing.
  void Close(bool destroyLoadedAssets);

  AssetBundle(std::shared_ptr<const BundleFile::Image> image, std::string path);

 private:
  friend class BundleOpenRequest;
  class Resolver;
  static std::shared_ptr<AssetBundle> Register(std::shared_ptr<const BundleFile::Image> image, std::string path);
  int32_t Find(std::string_view name) const;

  std::shared_ptr<const BundleFile::Image> image_;
  std::string path_;
  std::vector<std::weak_ptr<Asset>> loaded_;  // one slot per entry
  std::vector<bool> loading_;                 // guards reference cycles
};

// Opening a bundle file in the background: the file is read and verified on the shared
// worker pool; the bundle is made on the main thread when the request is polled.
class BundleOpenRequest : public AsyncOperation {
 public:
  explicit BundleOpenRequest(std::string path);
  // The bundle, or none until done and when the file was missing or damaged.
  std::shared_ptr<AssetBundle> assetBundle() {
    isDone();
    return bundle_;
  }
  const std::string& error() const { return error_; }

 protected:
  bool Poll() override;
  float PendingProgress() const override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::string path_;
  std::string error_;
  std::shared_ptr<AssetBundle> bundle_;
};

// Reads a whole regular file; none when it cannot be read or is not a regular file (a
// folder, FIFO or device is refused without blocking). Any thread.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string* error = nullptr,
                                                  std::atomic<float>* progress = nullptr);

}  // namespace Engine
