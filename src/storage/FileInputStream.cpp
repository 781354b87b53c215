/*
 * Reads sequentially from one of two sources, which the constructor picks once: a package asset
 * handle or a plain file descriptor. At most one of m_AssetPtr and m_Stream is set, and Read and
 * Dispose branch on which it is. A failed open is silent and leaves both unset, while a failed
 * read of a plain file throws.
 */
#include "FileInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "IOUtils.h"
#include "native/binding/AssetMgrWrapper.h"
#include "native/binding/NativeConverter.h"

namespace QuonCore::Util {

using Native::Android::AssetMgrWrapper;

FileInputStream::FileInputStream(const std::string& path) : m_Path(path) {
  if (path.empty()) return;
  if (IOUtils::IsPackagePath(path)) {
    // IsPackagePath has matched the root plus at least one more character, so the name cut off
    // here is not empty.
    const auto name = Native::NativeConverter::String2CString(path.substr(IOUtils::ASSET_ROOT().size()));
    m_AssetPtr = AssetMgrWrapper::AssetMgr_OpenAsset(name.c_str());
    if (m_AssetPtr != 0) m_Length = AssetMgrWrapper::AssetMgr_GetLength(m_AssetPtr);
    return;
  }
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the S_ISREG test below
  // then turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  m_Stream = fd;
  m_Length = static_cast<int64_t>(st.st_size);
}

int32_t FileInputStream::Read(std::vector<uint8_t>* array, int32_t offset, int32_t count) {
  if (!array) throw std::invalid_argument("array");
  if (offset < 0 || count < 0) throw std::out_of_range("< 0");
  const size_t size = array->size();
  if (static_cast<size_t>(offset) > size) throw std::invalid_argument("destination offset is beyond array size");
  // Subtracting avoids the overflow that offset + count could have, and the check above keeps the
  // difference from wrapping. With size 10 and offset 8, a count of 3 exceeds 2 and throws.
  if (static_cast<size_t>(count) > size - static_cast<size_t>(offset)) {
    throw std::invalid_argument("Reading would overrun buffer");
  }
  uint8_t* out = array->data() + offset;
  int32_t done = 0;
  if (m_AssetPtr != 0) {
    while (done < count) {
      // A count of 2500 is read as 1024, 1024 and 452 bytes.
      const int32_t piece = std::min(count - done, BUFFER_SIZE);
      const int32_t n = AssetMgrWrapper::AssetMgr_Read(m_AssetPtr, m_Buffer.data(), piece);
      if (n <= 0) break;
      const int32_t got = std::min(n, piece);
      std::memcpy(out + done, m_Buffer.data(), static_cast<size_t>(got));
      done += got;
    }
  } else if (m_Stream >= 0) {
    while (done < count) {
      const ssize_t n = ::read(m_Stream, out + done, static_cast<size_t>(count - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "cannot read " + m_Path);
      }
      if (n == 0) break;
      done += static_cast<int32_t>(n);
    }
  }
  return done;
}

int64_t FileInputStream::Seek(int64_t, int32_t) { throw std::logic_error("FileInputStream cannot seek"); }
void FileInputStream::SetLength(int64_t) { throw std::logic_error("FileInputStream cannot set its length"); }
void FileInputStream::Write(const std::vector<uint8_t>*, int32_t, int32_t) {
  throw std::logic_error("FileInputStream cannot write");
}

// Resetting both handles keeps the destructor from closing them again after an explicit call.
// m_Length keeps its value.
void FileInputStream::Dispose() {
  if (m_AssetPtr != 0) AssetMgrWrapper::AssetMgr_CloseAsset(m_AssetPtr);
  m_AssetPtr = 0;
  if (m_Stream >= 0) ::close(m_Stream);
  m_Stream = -1;
}

}  // namespace QuonCore::Util
