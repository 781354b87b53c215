#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace Engine {
namespace {

// Temporaries are ".quon~" + (the start of) the target's name + "." + mkstemp's six
// characters + ".quontmp": a shape no game file has, so startup recovery can remove
// exactly these and nothing of the game's own.
constexpr std::string_view kTempPrefix = ".quon~";
constexpr std::string_view kTempSuffix = ".quontmp";
constexpr size_t kRandom = 6;
// Leaves room for the fixed parts within the 255 bytes a file name may have.
constexpr size_t kMaxTargetPart = 200;

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A new temporary beside `path`, its name in `temp`; -1 with `error` set on failure.
// A target that exists and is not a plain file (a device, a FIFO, a folder) is refused
// before anything is made: renaming over it would replace the device with a file.
int CreateTemporary(const std::filesystem::path& path, std::string& temp, std::string& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = path.string() + " exists and is not a regular file";
    return -1;
  }
  std::string target = path.filename().string();
  if (target.size() > kMaxTargetPart) {
    size_t cut = kMaxTargetPart;
    while (cut > 0 && (static_cast<unsigned char>(target[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    target.resize(cut);
  }
  std::string name(kTempPrefix);
  name += target;
  name += ".XXXXXX";
  name += kTempSuffix;
  temp = (FolderOf(path) / name).string();
  const int fd = mkstemps(temp.data(), static_cast<int>(kTempSuffix.size()));
  if (fd < 0) error = "cannot create a temporary file beside " + path.string() + ": " + std::strerror(errno);
  return fd;
}

std::atomic<FileWriteFunction> g_write{nullptr};

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = WriteToFile(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Gives the temporary the mode of the file it will replace (a new file gets 0644),
// syncs it when `sync` and closes it; on failure removes it and sets `error`.
bool FinishTemporary(int fd, const std::filesystem::path& path, const std::string& temp, bool sync,
                     std::string& error) {
  auto fail = [&](const std::string& what) {
    error = what + " " + temp + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  struct stat old {};
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  if (sync && fsync(fd) != 0) return fail("cannot sync");
  if (close(fd) != 0) {
    error = "cannot close " + temp + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Writes `bytes` to a new temporary beside `path` with the mode of the file it will
// replace, synced when `sync`; its name in `temp`. Nothing is left on failure.
bool WriteTemporary(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool sync, std::string& temp,
                    std::string& error) {
  const int fd = CreateTemporary(path, temp, error);
  if (fd < 0) return false;
  if (!WriteAll(fd, bytes)) {
    error = "cannot write " + temp + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  return FinishTemporary(fd, path, temp, sync, error);
}

void SyncFolder(const std::filesystem::path& path) {
  if (const int dfd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

bool RenameOver(const std::string& temp, const std::filesystem::path& path, std::string& error) {
  if (rename(temp.c_str(), path.c_str()) == 0) return true;
  error = "cannot rename " + temp + " to " + path.string() + ": " + std::strerror(errno);
  unlink(temp.c_str());
  return false;
}

// Syncs the file system of each folder once (one folder per distinct device).
bool SyncFileSystems(const std::vector<std::filesystem::path>& folders, std::string& error) {
  std::vector<dev_t> done;
  for (const auto& folder : folders) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) continue;
    if (std::find(done.begin(), done.end(), st.st_dev) != done.end()) continue;
    done.push_back(st.st_dev);
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || syncfs(dfd) != 0) {
      error = "cannot sync the file system of " + folder.string() + ": " + std::strerror(errno);
      if (dfd >= 0) close(dfd);
      return false;
    }
    close(dfd);
  }
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
  std::string temp;
  if (!WriteTemporary(path, bytes, true, temp, error) || !RenameOver(temp, path, error)) return false;
  // Make the rename itself durable; a failure here leaves a complete file either way.
  SyncFolder(path);
  return true;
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
  std::string temp;
  const int fd = CreateTemporary(path, temp, error);
  if (fd < 0) {
    close(in);
    return false;
  }
  auto fail = [&](const std::string& what) {
    error = what + " " + temp + ": " + std::strerror(errno);
    close(fd);
    close(in);
    unlink(temp.c_str());
    return false;
  };
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t copied = 0;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read " + from.string() + " into");
    if (n == 0) break;
    if (!WriteAll(fd, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)))) return fail("cannot write");
    copied += static_cast<uint64_t>(n);
  }
  if (copied != static_cast<uint64_t>(st.st_size)) {
    errno = EIO;
    return fail(from.string() + " changed length while it was copied to");
  }
  close(in);
  if (!FinishTemporary(fd, path, temp, true, error) || !RenameOver(temp, path, error)) return false;
  SyncFolder(path);
  return true;
}

ssize_t WriteToFile(int fd, const void* data, size_t length) {
  const FileWriteFunction writeFn = g_write.load(std::memory_order_acquire);
  return writeFn ? writeFn(fd, data, length) : write(fd, data, length);
}

void SetFileWriteFunctionForTests(FileWriteFunction write) { g_write.store(write, std::memory_order_release); }

bool IsReplacingTemporaryName(std::string_view fileName) {
  // prefix, a non-empty part of the target's name, "." + six characters, suffix
  if (fileName.size() < kTempPrefix.size() + 2 + kRandom + kTempSuffix.size() || !fileName.starts_with(kTempPrefix) ||
      !fileName.ends_with(kTempSuffix)) {
    return false;
  }
  fileName.remove_suffix(kTempSuffix.size());
  for (const char c : fileName.substr(fileName.size() - kRandom)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return fileName[fileName.size() - kRandom - 1] == '.';
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  if (fd_ < 0) return;
  close(fd_);
  unlink(temp_.c_str());
  fd_ = -1;
}

bool AtomicFileWriter::Open(const std::filesystem::path& path, std::string& error) {
  Abandon();
  path_ = path;
  fd_ = CreateTemporary(path, temp_, error);
  return fd_ >= 0;
}

bool AtomicFileWriter::Write(std::span<const uint8_t> bytes, std::string& error) {
  if (fd_ < 0) {
    error = "no file open";
    return false;
  }
  if (WriteAll(fd_, bytes)) return true;
  error = "cannot write " + temp_ + ": " + std::strerror(errno);
  Abandon();
  return false;
}

bool AtomicFileWriter::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "no file open";
    return false;
  }
  const int fd = fd_;
  fd_ = -1;  // FinishTemporary closes it, and removes the temporary on failure
  if (!FinishTemporary(fd, path_, temp_, true, error) || !RenameOver(temp_, path_, error)) return false;
  SyncFolder(path_);
  return true;
}

AtomicFileBatch::~AtomicFileBatch() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(open_.temp.c_str());
  }
  for (const Pending& p : pending_) unlink(p.temp.c_str());
}

bool AtomicFileBatch::Open(const std::filesystem::path& path, std::string& error) {
  if (fd_ >= 0) {
    error = "a file of the batch is still open";
    return false;
  }
  open_ = {{}, path};
  fd_ = CreateTemporary(path, open_.temp, error);
  return fd_ >= 0;
}

bool AtomicFileBatch::Append(std::span<const uint8_t> bytes, std::string& error) {
  if (fd_ < 0) {
    error = "no file of the batch is open";
    return false;
  }
  if (WriteAll(fd_, bytes)) return true;
  error = "cannot write " + open_.temp + ": " + std::strerror(errno);
  close(fd_);
  unlink(open_.temp.c_str());
  fd_ = -1;
  return false;
}

bool AtomicFileBatch::Close(std::string& error) {
  if (fd_ < 0) {
    error = "no file of the batch is open";
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (!FinishTemporary(fd, open_.target, open_.temp, false, error)) return false;
  pending_.push_back(std::move(open_));
  return true;
}

bool AtomicFileBatch::Add(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
  std::string temp;
  if (!WriteTemporary(path, bytes, false, temp, error)) return false;
  pending_.push_back({std::move(temp), path});
  return true;
}

bool AtomicFileBatch::Commit(std::string& error) {
  std::vector<std::filesystem::path> folders;
  for (const Pending& p : pending_) {
    std::filesystem::path folder = FolderOf(p.target);
    if (folders.empty() || folders.back() != folder) folders.push_back(std::move(folder));
  }
  // The contents first: a rename that lasted must never point at unsynced data.
  if (!SyncFileSystems(folders, error)) return false;  // the destructor removes the temporaries
  std::vector<Pending> pending = std::move(pending_);
  pending_.clear();
  for (size_t i = 0; i < pending.size(); ++i) {
    if (!RenameOver(pending[i].temp, pending[i].target, error)) {
      for (size_t k = i + 1; k < pending.size(); ++k) unlink(pending[k].temp.c_str());
      return false;
    }
  }
  // Then the renames; a failure here leaves complete files either way.
  std::string ignored;
  SyncFileSystems(folders, ignored);
  return true;
}

}  // namespace Engine
