/*
 * Decides whether a package is in development mode, rebuilds its content when sources have
 * changed, and produces the default launch background. RefreshContent compares the newest source
 * time with that of the built bundle table and, if needed, calls BuildPackageContent, which builds
 * the bundles first and then writes the content list from the names that were built.
 */
#include "DevelopmentFolder.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "BundleCommand.h"
#include "resource/ResourceDefine.h"

namespace QuonApp::DevelopmentFolder {
namespace fs = std::filesystem;
using QuonCore::Resource::ResourceDefine;

namespace {

// Least significant byte first whatever the host's order: 0x04030201 is written as 01 02 03 04.
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The newest modification time of any file below `dir`; none without files.
std::optional<fs::file_time_type> Newest(const fs::path& dir, std::error_code& ec) {
  std::optional<fs::file_time_type> newest;
  // A failure while walking ends the loop and stays in `ec`, so the caller must look at it before
  // using the result, which may cover only part of the tree.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const auto t = it->last_write_time(fileEc);
    // A file whose time cannot be read is left out without failing the walk, hence the separate
    // error code.
    if (!fileEc && (!newest || t > *newest)) newest = t;
  }
  return newest;
}

}  // namespace

bool IsDevelopment(const std::string& packagePath) {
  std::error_code ec;
  return fs::is_directory(packagePath, ec) && fs::exists(fs::path(packagePath) / kMarker, ec);
}

bool BuildPackageContent(const std::string& contentDir, const std::string& packagePath, std::string& error) {
  const fs::path android = fs::path(packagePath) / "Android";
  const std::string bundles = (android / "AssetBundle").string();
  std::vector<std::string> built;
  if (!BuildContent(contentDir, bundles, error, &built)) {
    // Errors that already begin with the content folder are kept as they are, so the path does not
    // appear twice.
    if (!error.starts_with(contentDir)) error = contentDir + ": " + error;
    return false;
  }
  const std::string list = (android / "Update" / "original.list").string();
  if (!WriteContentList(bundles, built, list, error)) {
    error = list + ": " + error;
    return false;
  }
  return true;
}

bool RefreshContent(const std::string& root, const std::string& packagePath, bool& rebuilt, std::string& error) {
  rebuilt = false;
  const fs::path content = fs::path(root) / kContent;
  std::error_code ec;
  // A game without a content folder has nothing to rebuild, which counts as success.
  if (!fs::is_directory(content, ec)) return true;
  const fs::path table = fs::path(packagePath) / "Android" / "AssetBundle" / ResourceDefine::BUNDLE_BUNDLE_INFO;
  const auto newest = Newest(content, ec);
  if (ec) {
    error = content.string() + ": " + ec.message();
    return false;
  }
  std::error_code tableEc;
  const auto built = fs::last_write_time(table, tableEc);
  // Equal times count as up to date, and so does a content folder without files once the table
  // exists. An unreadable or missing table leads to a build.
  if (!tableEc && (!newest || *newest <= built)) return true;
  // Set before the build, so it is true even when the build then fails.
  rebuilt = true;
  return BuildPackageContent(content.string(), packagePath, error);
}

std::vector<uint8_t> LoadingBackground() {
  constexpr uint32_t kWidth = 64, kHeight = 32;
  std::vector<uint8_t> out = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  // endianness, GL type, type size, format, internal format (ETC1), base format (RGB),
  // width, height, depth, array elements, faces, mip levels, key/value bytes
  for (uint32_t v : {0x04030201u, 0u, 1u, 0u, 0x8D64u, 0x1907u, kWidth, kHeight, 0u, 0u, 1u, 1u, 0u}) PutLE32(out, v);
  const uint32_t blocks = (kWidth / 4) * (kHeight / 4);
  // The size of the image data: 16 x 8 = 128 blocks of 8 bytes, 1024 in all.
  PutLE32(out, blocks * 8);
  for (uint32_t row = 0; row < kHeight / 4; ++row) {
    // Differential mode with zero deltas: each 4x4 block is one colour (5 bits a channel).
    const uint8_t r = static_cast<uint8_t>(2 + row / 3), g = static_cast<uint8_t>(3 + row / 3),
                  b = static_cast<uint8_t>(6 + row / 2);
    for (uint32_t col = 0; col < kWidth / 4; ++col) {
      out.insert(out.end(), {static_cast<uint8_t>(r << 3), static_cast<uint8_t>(g << 3), static_cast<uint8_t>(b << 3),
                             0x02, 0, 0, 0, 0});
    }
  }
  return out;
}

}  // namespace QuonApp::DevelopmentFolder
