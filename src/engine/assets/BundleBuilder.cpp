/*
 * Collects encoded assets from files, JSON text or whole folders, then checks their references and
 * serialises them into one bundle. Each Add call appends to the same list, which Build reads
 * without changing, so more assets can be added and Build called again. References are checked
 * only in Build, so assets may be added in any order.
 */
#include "BundleBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "AssetBundle.h"
#include "AssetSource.h"
#include "BundleFile.h"
#include "engine/files/AtomicFile.h"
#include "engine/files/SourceTree.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {
// Returns false so that callers can report and leave in one statement; a null error pointer drops
// the text.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The unsigned char casts matter because tolower is undefined for negative values other than
  // EOF, which plain char can yield for non-ASCII bytes.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

bool BundleBuilder::AddFile(const std::string& relativePath, std::span<const uint8_t> bytes, std::string* error) {
  std::string why;
  auto asset = AssetSource::FromFile(relativePath, bytes, &why);
  if (!asset) return Fail(error, relativePath + ": " + why);
  assets_.push_back(std::move(*asset));
  return true;
}

bool BundleBuilder::AddJson(const std::string& assetName, std::string_view json, std::string* error) {
  std::string why;
  auto asset = AssetSource::FromJson(assetName, json, &why);
  if (!asset) return Fail(error, assetName + ": " + why);
  assets_.push_back(std::move(*asset));
  return true;
}

// Stops at the first file that fails; assets added before it stay in the builder.
bool BundleBuilder::AddFolder(const std::string& dir, std::string* error) {
  std::vector<SourceTree::File> files;
  std::string why;
  if (!SourceTree::List(dir, SourceTree::Options{.skipHidden = true}, files, why)) return Fail(error, why);
  for (const auto& file : files) {
    auto bytes = ReadWholeFile(file.path.string(), &why);
    if (!bytes) return Fail(error, file.name + ": " + why);
    // The error is passed straight through because AddFile already puts the file name in front.
    if (!AddFile(file.name, *bytes, error)) return false;
  }
  return true;
}

std::vector<std::string> BundleBuilder::ReferencedBundles() const {
  std::set<std::string> names;
  for (const auto& a : assets_) {
    for (const auto& r : a.references) {
      if (!r.bundle.empty() && r.bundle != bundleName_) names.insert(r.bundle);
    }
  }
  return {names.begin(), names.end()};
}

std::optional<std::vector<uint8_t>> BundleBuilder::Build(std::string* error) const {
  // A reference may give the full name or just its last segment, both without regard to case:
  // "icon.png" finds "UI/Icon.png".
  auto found = [this](const std::string& name) {
    return std::any_of(assets_.begin(), assets_.end(), [&name](const EncodedAsset& a) {
      if (a.name == name || EqualsIgnoreCase(a.name, name)) return true;
      const size_t slash = a.name.find_last_of('/');
      return slash != std::string::npos && EqualsIgnoreCase(std::string_view(a.name).substr(slash + 1), name);
    });
  };
  for (const auto& a : assets_) {
    for (const auto& r : a.references) {
      // An empty bundle name and this bundle's own name both mean a local reference. References to
      // other bundles are not checked here; ReferencedBundles lists them.
      if ((r.bundle.empty() || r.bundle == bundleName_) && !found(r.asset)) {
        if (error) *error = a.name + ": refers to \"" + r.asset + "\", which this bundle does not hold";
        return std::nullopt;
      }
    }
  }
  return BundleFile::Write(bundleName_, assets_, error);
}

bool BundleBuilder::WriteTo(const std::string& path, std::string* error) const {
  auto bytes = Build(error);
  if (!bytes) return false;
  std::error_code ec;
  // The result in ec is not examined, since a folder that could not be made shows up as a failure
  // of the write below.
  if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path(), ec);
  std::string why;
  return WriteFileReplacing(path, *bytes, why) || Fail(error, path + ": " + why);
}

}  // namespace Engine
