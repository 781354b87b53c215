#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Engine {

namespace {

constexpr size_t kSuffix = 6;  // mkstemp's XXXXXX

// Creates the temporary file, lets `fill` write it, then syncs and renames it over
// `path`. `fill` returns false with errno set.
template <typename Fill>
bool Replace(const std::filesystem::path& path, std::string& error, Fill fill) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string name = path.filename().string();
  name.insert(name.begin(), '.');
  name.append(".XXXXXX");
  std::string temp = (dir / name).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a temporary file beside " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  auto fail = [&](const std::string& what) {
    error = what + " " + temp + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  std::string why;
  if (!fill(fd, why)) return fail(why);
  // The replacement keeps the mode of the file it replaces; a new file gets 0644.
  struct stat old {};
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  if (fsync(fd) != 0) return fail("cannot sync");
  if (close(fd) != 0) {
    error = "cannot close " + temp + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temp + " to " + path.string() + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  if (const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
  return Replace(path, error, [&](int fd, std::string& why) {
    if (WriteAll(fd, bytes.data(), bytes.size())) return true;
    why = "cannot write";
    return false;
  });
}

bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& path, std::string& error) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = "cannot open " + from.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = from.string() + " is not a readable plain file";
    close(in);
    return false;
  }
  const bool ok = Replace(path, error, [&](int fd, std::string& why) {
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t copied = 0;
    for (;;) {
      const ssize_t n = read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = "cannot read " + from.string() + " into";
        return false;
      }
      if (n == 0) break;
      if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n))) {
        why = "cannot write";
        return false;
      }
      copied += static_cast<uint64_t>(n);
    }
    if (copied != static_cast<uint64_t>(st.st_size)) {
      errno = EIO;
      why = from.string() + " changed length while it was copied to";
      return false;
    }
    return true;
  });
  close(in);
  return ok;
}

// The shortest match has nine characters, such as ".a.Xy12Zk" with its second dot at index 2. The
// length is tested first, so neither front() nor the index computed from the size can go out of
// range.
bool IsReplacingTemporaryName(std::string_view fileName) {
  // "." + a non-empty name + "." + six characters of mkstemp's alphabet
  if (fileName.size() < 3 + kSuffix || fileName.front() != '.' || fileName[fileName.size() - kSuffix - 1] != '.') {
    return false;
  }
  for (const char c : fileName.substr(fileName.size() - kSuffix)) {
    // The cast is needed because isalnum is undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace Engine
