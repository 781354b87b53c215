#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace QuonCore::Util {

// A read-only, non-seekable stream over a package file (through the package asset
// reader, in pieces of up to 1024 bytes) or a plain file (opened for shared reading).
// Owns its handle until Dispose or destruction. One thread at a time.
class FileInputStream {
 public:
  static constexpr int32_t BUFFER_SIZE = 1024;

  // Opens nothing when the path names no package asset and no plain file; CanRead then
  // is false and Read gives 0.
  explicit FileInputStream(const std::string& path);
  ~FileInputStream() { Dispose(); }
  FileInputStream(const FileInputStream&) = delete;
  FileInputStream& operator=(const FileInputStream&) = delete;

  bool CanRead() const { return m_AssetPtr != 0 || m_Stream >= 0; }
  bool CanSeek() const { return false; }
  bool CanWrite() const { return false; }
  // The file's length in bytes, 0 when nothing is open.
  int64_t Length() const { return m_Length; }
  // Always 0; setting it does nothing.
  int64_t Position() const { return 0; }
  void set_Position(int64_t) {}
  const std::string& path() const { return m_Path; }

  // Up to `count` bytes into array[offset...]; fewer only at the end of the file.
  // Throws std::invalid_argument("array") for a missing array, std::out_of_range("< 0")
  // for a negative offset or count, std::invalid_argument for an offset past the array
  // ("destination offset is beyond array size") or a count that would overrun it
  // ("Reading would overrun buffer"), std::system_error when the file cannot be read.
  int32_t Read(std::vector<uint8_t>* array, int32_t offset, int32_t count);

  // Not supported: each throws std::logic_error.
  int64_t Seek(int64_t offset, int32_t origin);
  void SetLength(int64_t value);
  void Write(const std::vector<uint8_t>* array, int32_t offset, int32_t count);
  void Flush() {}

  // Closes the asset handle and the file; a second call does nothing.
  void Dispose();

 private:
  std::string m_Path;
  int64_t m_Length = 0;
  std::array<uint8_t, BUFFER_SIZE> m_Buffer{};
  intptr_t m_AssetPtr = 0;
  int m_Stream = -1;  // plain file descriptor, -1 when none
};

}  // namespace QuonCore::Util
