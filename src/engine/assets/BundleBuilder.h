#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AssetPayload.h"

namespace Engine {

// Packs source files (AssetSource formats) into one bundle file. Not thread-safe.
class BundleBuilder {
 public:
  explicit BundleBuilder(std::string bundleName) : bundleName_(std::move(bundleName)) {}

  const std::string& bundleName() const { return bundleName_; }
  // One source file under its path relative to the source folder ("/" separators).
  bool AddFile(const std::string& relativePath, std::span<const uint8_t> bytes, std::string* error);
  bool AddJson(const std::string& assetName, std::string_view json, std::string* error);
  void Add(EncodedAsset asset) { assets_.push_back(std::move(asset)); }
  // Every file below `dir`, in order of relative path; hidden files (".name") skipped.
  bool AddFolder(const std::string& dir, std::string* error);

  const std::vector<EncodedAsset>& assets() const { return assets_; }
  // Other bundles the assets refer to, sorted and unique.
  std::vector<std::string> ReferencedBundles() const;
  // Fails on what BundleFile::Write refuses and on a reference to a missing asset of
  // this bundle.
  std::optional<std::vector<uint8_t>> Build(std::string* error) const;
  bool WriteTo(const std::string& path, std::string* error) const;

 private:
  std::string bundleName_;
  std::vector<EncodedAsset> assets_;
};

}  // namespace Engine
