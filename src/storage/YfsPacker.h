#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DataYfs.h"

namespace QuonCore::Resource {

enum class UnpackResult {
  Done,
  NotAnArchive,  // unreadable, or no valid header; `error` says which
  Failed,        // damaged, or a name or a write refused; `error` says why
  Fallback,      // entries share bytes or a name: unpack the loaded archive instead
};

// Builds script archives from folders and writes them back out; the work behind
// `quon yfs pack` and `quon yfs unpack`. Failures are results with a reason in `error`.
class YfsPacker {
 public:
  // An archive of every regular file below `dir` (none when `dir` is empty) under its
  // forward-slash relative name, plus a deleted-name entry (flag 1, no bytes) for each
  // of `deletedNames`; all sorted by name. Each entry's crc is DataYfs::Crc32 of its bytes.
  // `header` none: version 2, type 1, the time now, "d version:2".
  static std::optional<std::vector<uint8_t>> Pack(const std::filesystem::path& dir,
                                                  const std::vector<std::string>& deletedNames, std::string& error,
                                                  const DataYfs::Header* header = nullptr);
  // The same archive, byte for byte, written to `out` (replaced whole, synced) as it is
  // made: the files are read twice (checksums, then the body), the body's blocks are
  // compressed on `workers` threads (0: one per core, at most 8), one block in flight
  // per worker. A file that changes size meanwhile is refused.
  static bool PackToFile(const std::filesystem::path& dir, const std::vector<std::string>& deletedNames,
                         const std::filesystem::path& out, std::string& error, const DataYfs::Header* header = nullptr,
                         int workers = 0);

  // Whether `name` names a file strictly below the folder it is unpacked into: not
  // empty, not absolute, no empty, "." or ".." component, no NUL byte.
  static bool IsSafeName(std::string_view name, std::string& why);

  // Writes every entry with flag 0 below `dir` (created when missing), each through a
  // temporary file and a rename, all made durable together once written (so a failure
  // part way replaces nothing). Checks every name before writing anything; entries
  // with a non-zero flag are listed in `skipped`.
  static bool Unpack(const DataYfs& archive, const std::filesystem::path& dir, std::vector<std::string>& skipped,
                     std::string& error);

  // The same from an archive file, decoded one chunk at a time as its entries are
  // written (memory does not grow with the archive). Archives whose entries share bytes
  // or name a file twice give Fallback, having written nothing.
  static UnpackResult UnpackFile(const std::filesystem::path& path, const std::filesystem::path& dir,
                                 std::vector<std::string>& skipped, std::string& error);

  // All bytes of a regular file.
  static std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path, std::string& error);
};

}  // namespace QuonCore::Resource
