#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace QuonCore::Resource {

// The YFS script archive ("data.yfs"): a plain header, then a body compressed in LZ4
// chunks and XORed with the archive key; inside the body a file table, scrambled by a
// chained XOR walk, and the entries' bytes. Not thread-safe; used on the main thread.
class DataYfs {
 public:
  struct Header {
    int32_t version = 0;
    int32_t type = 0;
    int64_t time = 0;  // 100 ns ticks since 0001-01-01 local time; informative only
    std::string extra;
  };

  struct FileInfo {
    std::string name;
    int32_t start = 0;  // relative to dataStart
    int32_t length = 0;
    uint8_t flag = 0;  // non-zero in a patch archive: the name is deleted
    uint32_t crc = 0;  // carried through merges, never checked
  };

  // Lets the name index be searched with a string_view, without building a string.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  // The file table: entries in table order, and by name.
  struct FileTable {
    std::vector<FileInfo> entries;
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> byName;
    const FileInfo* Find(std::string_view name) const;
  };

  // Merge results. 3 and 7 are the ones the patch installer knows; 8 covers a result
  // that could not be built or written (the old archive is then untouched).
  static constexpr int32_t MERGE_OK = 0;
  static constexpr int32_t MERGE_NO_DATA = 3;
  static constexpr int32_t MERGE_BAD_ARCHIVE = 7;
  static constexpr int32_t MERGE_WRITE_FAILED = 8;

  static constexpr size_t KEY_LENGTH = 100;
  static constexpr size_t MAX_NAME_LENGTH = 255;
  static constexpr int32_t HEADER_SIZE = 22;  // with an empty extra text

  // The archive key and the walk's stride (build-time settings).
  static std::span<const uint8_t> key();
  static int64_t CYPHER_STEP();

  // Parses a whole archive file. The bytes are unscrambled in place and must not be
  // reused. nullptr when there is no valid header (silently) or the body is damaged
  // (the reason is logged as an error).
  static std::unique_ptr<DataYfs> Load(std::span<uint8_t> data);
  static bool IsV2Format(std::span<const uint8_t> data);
  // Offset of the scrambled body (22 + extra length) and the header, or 0 and none.
  static int32_t GetHeader(std::span<const uint8_t> data, std::optional<Header>& header);
  static void WriteHeader(std::vector<uint8_t>& stream, const Header& header);
  // Unscrambles the table region in place and parses it. Throws std::invalid_argument
  // for a region outside `data`, std::runtime_error for a damaged table.
  static FileTable GetFileInfo(std::span<uint8_t> data, int64_t start, int64_t length);

  // Merges a patch archive into a full one and replaces the file at `fullPath`; nullptr
  // stands for a missing array. Both arrays are unscrambled in place. The file is written
  // beside the target and renamed over it, so a failed or interrupted merge keeps the
  // old archive.
  static int32_t Merge(const std::filesystem::path& fullPath, std::vector<uint8_t>* fullPackData,
                       std::vector<uint8_t>* patchPackData);

  // Appends one entry to a table being built and its bytes to a data area being built.
  // Throws std::length_error for a name over 255 bytes or a data area past 2 GiB, and
  // std::out_of_range for a slice outside `data`; nothing is appended then.
  static void AddFile(std::vector<uint8_t>& infoStream, std::vector<uint8_t>& dataStream, std::string_view name,
                      uint32_t crc, std::span<const uint8_t> data, int64_t offset, int64_t length, uint8_t flag = 0);
  // The whole archive file for a finished table and data area. Throws when the table
  // is empty (no reader could load the result) or the body would pass 2 GiB.
  static std::vector<uint8_t> BuildArchive(const Header& header, std::span<const uint8_t> table,
                                           std::span<const uint8_t> data);

  // Scrambling routines. Each does nothing for an out-of-range region; the walk also
  // needs 2 or more bytes and throws std::invalid_argument when CYPHER_STEP shares a
  // factor with the region length (the walk would not visit every byte).
  static void XorWithKey(std::span<const uint8_t> key, std::span<uint8_t> data, int64_t index, int64_t length);
  static void XorEncrypt(std::span<uint8_t> data, int64_t index, int64_t length);
  static void XorDecrypt(std::span<uint8_t> data, int64_t index, int64_t length);

  // The chunked LZ4 layer over streams (see YfsChunkCodec); neither closes its streams.
  static void CompressLZ4(std::istream& inStream, std::ostream& outStream);
  static void DecompressLZ4(std::istream& inStream, std::ostream& outStream);

  // CRC-32 (IEEE, as in zip) of an entry's bytes: what the pack tool stores as `crc`.
  static uint32_t Crc32(std::span<const uint8_t> data);
  // The CRC of bytes given in pieces: Crc32Update(Crc32(a), b) == Crc32(a + b), and
  // Crc32Update(0, a) == Crc32(a).
  static uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> data);
  // Now, in the header's tick format.
  static int64_t NowTicks();

  // A fresh copy of the entry's bytes; none for an empty or unknown name or after
  // Dispose. Throws std::out_of_range when the entry reaches past the body.
  std::optional<std::vector<uint8_t>> Get(std::string_view name) const;
  // The entry's bytes inside the body, without a copy; valid until Dispose.
  std::span<const uint8_t> Slice(const FileInfo& info) const;
  void Dispose();

  int32_t totalLength() const { return totalLength_; }
  int32_t dataStart() const { return dataStart_; }
  const FileTable& fileInfos() const { return fileInfos_; }
  size_t bufferSize() const { return bufferSize_; }
  const Header& header() const { return header_; }

 private:
  DataYfs() = default;

  Header header_;
  int32_t totalLength_ = 0;
  int32_t dataStart_ = 0;
  FileTable fileInfos_;
  struct FreeBody {
    void operator()(uint8_t* p) const;
  };
  // The decompressed body; left uninitialised before decoding, which fills all of it.
  std::unique_ptr<uint8_t[], FreeBody> buffer_;
  size_t bufferSize_ = 0;
};

}  // namespace QuonCore::Resource
