#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AssetPayload.h"

namespace Engine {

// The bundle container (docs/bundle-format.md): a checked header, a table of named
// typed assets, and their payloads, each under its own CRC-32. Reading verifies the
// whole file before anything is handed out, so a damaged file is refused, never half
// read. Pure functions over bytes; any thread.
class BundleFile {
 public:
  static constexpr char kMagic[8] = {'Q', 'U', 'O', 'N', 'B', 'N', 'D', 'L'};
  static constexpr uint16_t kVersion = 1;
  static constexpr uint32_t kHeaderSize = 48;
  static constexpr size_t kMaxNameLength = 1024;

  struct Entry {
    std::string name;
    AssetKind kind = AssetKind::Raw;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint32_t crc = 0;
  };

  // A verified file: its bytes and table. Immutable once made, so it may be shared
  // between threads.
  struct Image {
    std::string bundleName;
    std::vector<Entry> entries;  // in stored order
    std::vector<uint8_t> bytes;
    std::span<const uint8_t> Payload(const Entry& e) const {
      return std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(e.offset), static_cast<size_t>(e.length));
    }
    // Index of the entry with exactly that name, or -1.
    int32_t IndexOf(std::string_view name) const;
  };

  // Fails (with `error`) for an empty or over-long bundle name, an asset name that is
  // empty, over-long or repeated, or more than 2^24 assets.
  static std::optional<std::vector<uint8_t>> Write(const std::string& bundleName,
                                                   const std::vector<EncodedAsset>& assets,
                                                   std::string* error = nullptr);
  // Verifies and takes over `bytes`; none with the reason in `error` when the file is
  // not a bundle of a version this reader knows, or any length, offset, name or
  // checksum is wrong.
  static std::shared_ptr<const Image> Read(std::vector<uint8_t> bytes, std::string* error = nullptr);
};

}  // namespace Engine
