#include "ZipExtractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/files/AtomicFile.h"

namespace QuonCore::Util {

using Resource::ResourceOperationError;

namespace {

std::string Errno(int code) { return std::strerror(code); }

// The text belongs to `error`, so the copy made here is what outlives zip_error_fini or
// zip_discard.
std::string ZipMessage(zip_error_t* error) { return zip_error_strerror(error); }

std::string ZipCodeMessage(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string message = ZipMessage(&e);
  zip_error_fini(&e);
  return message;
}

zip_t* OpenReadOnly(const std::string& zipPath, std::string& error) {
  int code = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &code);
  if (!archive) error = ZipCodeMessage(code);
  return archive;
}

// Reading an entry from the file costs the reader two or three seeks, as much as
// writing a small file; archives up to this size can be read into memory instead.
constexpr off_t kInMemoryLimit = 64 << 20;

// The archive read from `bytes` when the file is small enough (filling `bytes`), else
// from the file; none with the reason in `error`.
zip_t* OpenInMemory(const std::string& zipPath, std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = ::open(zipPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kInMemoryLimit) {
    if (fd >= 0) ::close(fd);
    return OpenReadOnly(zipPath, error);
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);  // a file that shrank meanwhile is read as it now is
  // The reader takes an empty buffer for an archive without entries, but an empty file
  // for no archive at all: let it judge the file, as without the buffer.
  if (bytes.empty()) return OpenReadOnly(zipPath, error);
  zip_error_t e;
  zip_error_init(&e);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &e);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &e) : nullptr;
  if (!archive) {
    error = ZipMessage(&e);
    if (source) zip_source_free(source);
  }
  zip_error_fini(&e);
  return archive;
}

// The absolute path with links, "." and ".." resolved; empty when realpath fails, for example
// because nothing exists at `path`.
std::string Canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Compares text, so both paths must be canonical. The character after the root has to be a slash:
// with root "/data/app", "/data/app/x" is within and "/data/apple" is not. The root "/" ends in
// its own slash and would fail that test, so it is handled first.
bool Within(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = Engine::WriteToFile(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The constructor of TempFile builds names from this prefix and IsTemporaryName parses them, so
// the two must change together.
constexpr char kTemporaryPrefix[] = ".qx";

// The file an entry is written to, created relative to the target's folder, already
// open, so no file costs a walk of the whole path. Staged: a new file beside the target,
// so the target keeps its old content until the entry has been read and checked in full,
// then renamed over it. Direct (a fresh folder that nothing reads before the extraction
// ends): the target itself, created only if no file has the name yet, so nothing stored
// is ever truncated; a name already taken falls back to staging. Removed unless
// committed.
class EntryFile {
 public:
  EntryFile(int folderFd, const std::string& target, const std::string& prefix, bool direct)
      : folderFd_(folderFd), target_(target) {
    if (direct) {
      name_ = target;
      fd_ = ::openat(folderFd_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) error_ = errno;
      direct_ = fd_ >= 0;
    }
    static std::atomic<uint32_t> s_counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0 && error_ == 0; ++attempt) {
      name_ = prefix + std::to_string(s_counter.fetch_add(1));
      fd_ = ::openat(folderFd_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) error_ = errno;
    }
    if (fd_ < 0 && error_ == 0) error_ = EEXIST;
    created_ = fd_ >= 0;
  }
  ~EntryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !committed_) ::unlinkat(folderFd_, name_.c_str(), 0);
  }
  EntryFile(const EntryFile&) = delete;
  EntryFile& operator=(const EntryFile&) = delete;

  int fd() const { return fd_; }
  int openError() const { return error_; }

  // Closes the file and, when staged, renames it over the target; errno on failure,
  // else 0.
  int Commit() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return errno;
    if (!direct_ && ::renameat(folderFd_, name_.c_str(), folderFd_, target_.c_str()) != 0) return errno;
    committed_ = true;
    return 0;
  }

 private:
  int folderFd_;
  std::string target_;
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool direct_ = false;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace

bool ZipExtractor::IsTemporaryName(std::string_view leaf) {
  if (!leaf.starts_with(kTemporaryPrefix)) return false;
  // The array's size counts its ending NUL, hence the minus one. ".qx812-5" leaves "812-5", which
  // passes; ".qx812-" fails on the empty number and ".qx1-2-3" on the second dash.
  leaf.remove_prefix(sizeof kTemporaryPrefix - 1);
  const size_t dash = leaf.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string_view::npos && digits(leaf.substr(0, dash)) && digits(leaf.substr(dash + 1));
}

// Segments act as a stack that ".." pops: "a/./b/../c.txt" becomes "a/c.txt", while "a/../../b"
// finds the stack empty and gives none. The result can be an empty string, as for "./", which
// means the extraction folder itself.
std::optional<std::string> ZipExtractor::RelativeEntryPath(std::string_view name, bool& isFolder) {
  isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return std::nullopt;
  std::vector<std::string_view> segments;
  size_t pos = 0;
  // A trailing separator leaves `pos` equal to the size; that last round yields an empty segment,
  // which is dropped.
  while (pos <= name.size()) {
    size_t end = name.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(pos, end - pos);
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = end + 1;
  }
  std::string out;
  for (const auto& segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::unique_ptr<ZipExtractor> ZipExtractor::Open(const std::string& zipPath, const std::string& dir, std::string& error,
                                                 Reading reading, Folder kind) {
  std::vector<uint8_t> bytes;
  zip_t* archive = reading == Reading::IntoMemory ? OpenInMemory(zipPath, bytes, error) : OpenReadOnly(zipPath, error);
  if (!archive) return nullptr;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string canonical = Canonical(folder);
  if (count < 0 || canonical.empty()) {
    error = count < 0 ? ZipMessage(zip_get_error(archive)) : "cannot resolve " + folder + ": " + Errno(errno);
    zip_discard(archive);
    return nullptr;
  }
  auto extractor = std::unique_ptr<ZipExtractor>(
      new ZipExtractor(archive, count, zipPath, std::move(folder), std::move(canonical), kind));
  extractor->bytes_ = std::move(bytes);  // the reader's source: moving keeps the same block
  return extractor;
}

// Adds up declared sizes without decompressing anything. An empty archive gives 0; a single entry
// without a declared size makes the whole sum unknown and ends the loop.
std::optional<uint64_t> ZipExtractor::UnpackedSize(const std::string& zipPath, std::string& error) {
  zip_t* archive = OpenReadOnly(zipPath, error);
  if (!archive) return std::nullopt;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::optional<uint64_t> total = count < 0 ? std::nullopt : std::optional<uint64_t>(0);
  for (zip_int64_t i = 0; total && i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      total.reset();
    } else {
      // A declared size near 2^64 saturates rather than wraps.
      *total = st.size > UINT64_MAX - *total ? UINT64_MAX : *total + st.size;
    }
  }
  if (!total) error = ZipMessage(zip_get_error(archive));
  zip_discard(archive);
  return total;
}

ZipExtractor::ZipExtractor(zip* archive, int64_t count, std::string zipPath, std::string dir, std::string canonicalDir,
                           Folder folder)
    : archive_(archive),
      count_(count),
      folder_(folder),
      zipPath_(std::move(zipPath)),
      dir_(std::move(dir)),
      canonicalDir_(std::move(canonicalDir)),
      temporaryPrefix_(std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-") {}

ZipExtractor::~ZipExtractor() {
  zip_discard(archive_);
  if (folderFd_ >= 0) ::close(folderFd_);
}

// Consecutive entries mostly share their folder, so the last one stays open.
int ZipExtractor::FolderFd(const std::string& folder) {
  if (folderFd_ >= 0 && openFolder_ == folder) return folderFd_;
  if (folderFd_ >= 0) ::close(folderFd_);
  openFolder_ = folder;
  const std::string path = folder.empty() ? dir_ : dir_ + "/" + folder;
  folderFd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folderFd_;
}

// Walks the folder's path one segment at a time, so nothing is created through a
// symbolic link that points outside the extraction folder.
bool ZipExtractor::EnsureFolder(const std::string& folder, std::string& error) {
  // An empty name stands for the extraction folder itself, which Open has already resolved.
  if (folder.empty() || checkedFolders_.count(folder)) return true;
  size_t pos = 0;
  for (;;) {
    const size_t slash = folder.find('/', pos);
    // For "a/b/c" the prefixes are "a", "a/b" and, once no slash is left, the whole name.
    const std::string prefix = folder.substr(0, slash);
    if (!checkedFolders_.count(prefix)) {
      const std::string full = dir_ + "/" + prefix;
      struct stat st {};
      // lstat looks at a link itself; stat would follow it and hide that it is one.
      if (::lstat(full.c_str(), &st) != 0) {
        // Something else may create the folder between the two calls, so EEXIST is accepted and
        // the second lstat finds out what is there now.
        if (errno != ENOENT || (::mkdir(full.c_str(), 0777) != 0 && errno != EEXIST) ||
            ::lstat(full.c_str(), &st) != 0) {
          error = "cannot create " + full + ": " + Errno(errno);
          return false;
        }
      }
      // A link is accepted when it resolves to a folder inside the extraction folder. A dangling
      // one has no canonical path and is refused.
      if (S_ISLNK(st.st_mode)) {
        const std::string target = Canonical(full);
        if (target.empty() || !Within(target, canonicalDir_) || ::stat(full.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode)) {
          error = full + " is a link that leads out of the folder";
          return false;
        }
      } else if (!S_ISDIR(st.st_mode)) {
        error = full + " is not a folder";
        return false;
      }
      // Only a prefix that passed is remembered, so later entries in the same folder skip the
      // system calls.
      checkedFolders_.insert(prefix);
    }
    if (slash == std::string::npos) return true;
    pos = slash + 1;
  }
}

ResourceOperationError ZipExtractor::ExtractEntry(int64_t index, std::string& error) {
  const auto index64 = static_cast<zip_uint64_t>(index);
  const char* raw = zip_get_name(archive_, index64, 0);
  std::string name = raw ? std::string(raw) : std::to_string(index);
  if (!raw) name.insert(name.begin(), '#');
  auto fail = [&](ResourceOperationError result, const std::string& reason) {
    error = "ExtractZip " + zipPath_ + " entry " + name + " Error " + reason;
    return result;
  };
  if (!raw) return fail(ResourceOperationError::ZipExtractError, ZipMessage(zip_get_error(archive_)));

  bool isFolder = false;
  const auto relative = RelativeEntryPath(name, isFolder);
  if (!relative || (relative->empty() && !isFolder)) {
    return fail(ResourceOperationError::ZipExtractError, "the entry's path is absolute or leads out of the folder");
  }
  // The packing tools refuse such trees; an extraction must not settle them silently
  // (a link stored as a file of its target's text, the last of two copies winning).
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_, index64, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX &&
      ((attributes >> 16) & S_IFMT) == S_IFLNK) {
    return fail(ResourceOperationError::ZipExtractError, "the entry is a symbolic link");
  }
  if (!isFolder && !files_.insert(*relative).second) {
    return fail(ResourceOperationError::ZipExtractError, "another entry of the archive has the path " + *relative);
  }
  std::string reason;
  if (isFolder) {
    return EnsureFolder(*relative, reason) ? ResourceOperationError::None
                                           : fail(ResourceOperationError::ZipExtractError, reason);
  }
  const size_t slash = relative->rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : relative->substr(0, slash);
  if (!EnsureFolder(parent, reason)) return fail(ResourceOperationError::ZipExtractError, reason);

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index64, 0, &st) != 0) {
    return fail(ResourceOperationError::ZipExtractError, ZipMessage(zip_get_error(archive_)));
  }
  zip_file_t* file = zip_fopen_index(archive_, index64, 0);
  if (!file) return fail(ResourceOperationError::ZipExtractError, ZipMessage(zip_get_error(archive_)));
  struct FileCloser {
    zip_file_t* f;
    ~FileCloser() { zip_fclose(f); }
  } closer{file};

  const int folderFd = FolderFd(parent);
  if (folderFd < 0) return fail(ResourceOperationError::ZipExtractError, "cannot write: " + Errno(errno));
  EntryFile out(folderFd, slash == std::string::npos ? *relative : relative->substr(slash + 1), temporaryPrefix_,
                folder_ == Folder::Fresh);
  if (out.fd() < 0) return fail(ResourceOperationError::ZipExtractError, "cannot write: " + Errno(out.openError()));
  if (buffer_.empty()) buffer_.resize(64 * 1024);
  uint64_t written = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer_.data(), buffer_.size());
    if (n < 0) {
      zip_error_t* e = zip_file_get_error(file);
      const auto result = zip_error_code_zip(e) == ZIP_ER_CRC ? ResourceOperationError::ZipCrcError
                                                              : ResourceOperationError::ZipExtractError;
      return fail(result, ZipMessage(e));
    }
    if (n == 0) break;
    if (!WriteAll(out.fd(), buffer_.data(), static_cast<size_t>(n))) {
      return fail(ResourceOperationError::ZipExtractError, "cannot write: " + Errno(errno));
    }
    written += static_cast<uint64_t>(n);
  }
  if ((st.valid & ZIP_STAT_SIZE) && written != st.size) {
    return fail(ResourceOperationError::ZipExtractError,
                "the entry holds " + std::to_string(written) + " bytes, not " + std::to_string(st.size));
  }
  if (const int code = out.Commit(); code != 0) {
    return fail(ResourceOperationError::ZipExtractError, "cannot write: " + Errno(code));
  }
  return ResourceOperationError::None;
}

}  // namespace QuonCore::Util
