// The AssetMgr_ entry points, served from a plain directory or a zip package file.
#include "AssetManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "EntryGuard.h"
#include "HostConfig.h"

using namespace QuonPlugin;

namespace {

// "a//b/./c/" -> "a/b/c"; none for an absolute name or a ".." segment, so no name
// reaches outside the package root.
std::optional<std::string> NormalizeName(std::string_view name) {
  // This test must come before the loop, which drops empty segments and would turn "/a" into "a".
  // An empty name passes and comes out as "", the package root.
  if (!name.empty() && name.front() == '/') return std::nullopt;
  std::string out;
  size_t pos = 0;
  // The `<=` gives the text after the last slash its own pass. For "a/" the second pass starts at
  // 2, the size, finds an empty segment and skips it, then pos becomes 3 and the loop ends.
  while (pos <= name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(pos, end - pos);
    // Any ".." segment is refused, even in "a/../b", which would stay inside the root.
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") {
      if (!out.empty()) out += '/';
      out += segment;
    }
    pos = end + 1;
  }
  return out;
}

// The exported functions return 32-bit lengths: 3221225472 comes out as 2147483647, and a negative
// value as 0.
int32_t Clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

// A byte stream with its own position. Implementations do no locking: WithAsset holds the handle's
// mutex around each call. Read may return fewer bytes than asked for before the end, so only 0
// means there is nothing more to get.
class AssetStream {
 public:
  virtual ~AssetStream() = default;
  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
  // 0 at the end or after a failure.
  virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
  // target is within [0, Length()].
  virtual void SeekTo(int64_t target) = 0;
};

// Names passed in are already normalized, with "" for the root. One source serves several threads
// at once, because the manager calls it without holding a lock, so implementations must guard
// whatever they change.
class PackageSource {
 public:
  virtual ~PackageSource() = default;
  virtual std::unique_ptr<AssetStream> Open(const std::string& name) = 0;
  // None means there is no such folder; a folder without files gives an empty list. OpenDirectory
  // depends on the difference: the first yields handle 0, the second a valid handle.
  virtual std::optional<std::vector<std::string>> ListFiles(const std::string& dir) = 0;
  virtual bool Exists(const std::string& name) = 0;
};

// --- plain directory -------------------------------------------------------------

class FileStream : public AssetStream {
 public:
  // Takes over the descriptor and closes it in the destructor. The length is the size at opening
  // and does not follow later changes to the file.
  FileStream(int fd, int64_t length) : fd_(fd), length_(length) {}
  ~FileStream() override { ::close(fd_); }

  int64_t Length() const override { return length_; }
  int64_t Position() const override { return position_; }
  int32_t Read(uint8_t* buffer, int32_t count) override {
    // Cuts the request to what is left: with length 100 and position 90, a count of 64 becomes 10.
    // At the end the result is 0, which also keeps a negative value out of the size_t cast below.
    const int64_t wanted = std::min<int64_t>(count, length_ - position_);
    if (wanted <= 0) return 0;
    ssize_t n;
    do {
      // The offset comes from position_, not from the descriptor, so SeekTo needs no system call.
      // A read interrupted by a signal is simply repeated.
      n = ::pread(fd_, buffer, static_cast<size_t>(wanted), position_);
    } while (n < 0 && errno == EINTR);
    // The position stays put on an error or an early end of file, so a later Read tries the same
    // place again.
    if (n <= 0) return 0;
    position_ += n;
    return static_cast<int32_t>(n);
  }
  void SeekTo(int64_t target) override { position_ = target; }

 private:
  int fd_;
  int64_t length_;
  int64_t position_ = 0;
};

// Keeps nothing but the root path and asks the file system on each call, so it needs no lock and
// sees files added or removed while it is in use.
class DirectorySource : public PackageSource {
 public:
  explicit DirectorySource(std::string root) : root_(std::move(root)) {}

  std::unique_ptr<AssetStream> Open(const std::string& name) override {
    if (name.empty()) return nullptr;
    const int fd = ::open(Full(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Opening a folder read-only succeeds, so the type has to be checked. Asking the open
    // descriptor instead of the path makes the type and size belong to the very file that will be
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FileStream>(fd, static_cast<int64_t>(st.st_size));
  }

  std::optional<std::vector<std::string>> ListFiles(const std::string& dir) override {
    const std::string folder = Full(dir);
    DIR* handle = ::opendir(folder.c_str());
    if (!handle) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle)) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      struct stat st {};
      // stat follows symbolic links, so a link to a regular file is listed under the link's name.
      // Sub-folders, and entries that vanish in the meantime, are skipped.
      if (::stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(name);
    }
    ::closedir(handle);
    // readdir returns entries in no particular order.
    std::sort(names.begin(), names.end());
    return names;
  }

  bool Exists(const std::string& name) override {
    struct stat st {};
    return ::stat(Full(name).c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
  }

 private:
  std::string Full(const std::string& name) const { return name.empty() ? root_ : root_ + "/" + name; }
  std::string root_;
};

// --- zip package -----------------------------------------------------------------

class ZipSource;

// Owns one archive reader taken from its source's pool: a libzip archive serves one
// thread at a time, so every open asset has its own.
class ZipStream : public AssetStream {
 public:
  // Takes over both the archive and the open entry. The shared pointer keeps the source, and with
  // it the pool, alive until the destructor has given the archive back.
  ZipStream(std::shared_ptr<ZipSource> source, zip_t* archive, zip_uint64_t index, zip_file_t* file, int64_t length)
      : source_(std::move(source)), archive_(archive), index_(index), file_(file), length_(length) {}
  ~ZipStream() override;

  int64_t Length() const override { return length_; }
  int64_t Position() const override { return position_; }
  int32_t Read(uint8_t* buffer, int32_t count) override {
    // file_ is null when SeekTo could not reopen the entry. failed_ stays set until a seek reopens
    // it, so after damage further reads keep returning 0.
    if (!file_ || failed_ || count <= 0 || position_ >= length_) return 0;
    const zip_int64_t n = zip_fread(file_, buffer, static_cast<zip_uint64_t>(count));
    if (n <= 0) {
      failed_ = n < 0;  // a damaged entry reads as ended from here on
      return 0;
    }
    // libzip checks the checksum only when a read goes past the entry's end: probe
    // that before handing out the last bytes, so a damaged entry never reads as whole.
    uint8_t probe;
    // With length 100 and position 96, a read of 4 bytes reaches the end and triggers the probe.
    // It must return 0; -1 means an error such as a wrong checksum, and 1 means more data than the
    // stated size. In both cases the 4 bytes already in the buffer are reported as not read.
    if (position_ + n >= length_ && zip_fread(file_, &probe, 1) != 0) {
      failed_ = true;
      return 0;
    }
    position_ += n;
    return static_cast<int32_t>(n);
  }
  // Compressed data only reads forward: going back reopens the entry.
  void SeekTo(int64_t target) override {
    // A failed stream is reopened even for a forward seek, since its decompression state is of no
    // more use. If reopening fails, file_ is null and the stream reads as ended at position 0.
    if (target < position_ || failed_) {
      if (file_) zip_fclose(file_);
      file_ = zip_fopen_index(archive_, index_, 0);
      position_ = 0;
      failed_ = false;
    }
    uint8_t scratch[8192];
    // Moves forward by decompressing and discarding: from 5000 to 20000 takes a step of 8192 and
    // one of 6808 when the reads come back full. Going through Read keeps position_ and the
    // checksum probe in force, and the break stops the loop when an entry fails or ends early.
    while (file_ && !failed_ && position_ < target) {
      const int32_t step = static_cast<int32_t>(std::min<int64_t>(sizeof scratch, target - position_));
      if (Read(scratch, step) == 0) break;
    }
  }

 private:
  std::shared_ptr<ZipSource> source_;
  zip_t* archive_;
  zip_uint64_t index_;
  zip_file_t* file_;
  int64_t length_;
  int64_t position_ = 0;
  bool failed_ = false;
};

// Splits a package into an index, built once and then only read, and a pool of archive readers
// that open streams borrow. It must be held by a shared_ptr, because Open passes shared_from_this
// to each stream.
class ZipSource : public PackageSource, public std::enable_shared_from_this<ZipSource> {
 public:
  static std::shared_ptr<ZipSource> Load(const std::string& path) {
    zip_t* archive = OpenArchive(path);
    if (!archive) return nullptr;
    // The constructor is private, so make_shared cannot reach it. No other thread knows the source
    // yet, which is why the index and the pool are filled without the lock.
    auto source = std::shared_ptr<ZipSource>(new ZipSource(path));
    source->Index(archive);
    source->idle_.push_back(archive);
    return source;
  }

  ~ZipSource() override {
    // Discarding the idle readers is enough: every stream holds a reference to the source, so by
    // now all borrowed readers have come back.
    for (zip_t* archive : idle_) zip_discard(archive);
  }

  std::unique_ptr<AssetStream> Open(const std::string& name) override {
    auto it = files_.find(name);
    if (it == files_.end()) return nullptr;
    zip_t* archive = Acquire();
    if (!archive) return nullptr;
    zip_stat_t st;
    zip_stat_init(&st);
    zip_file_t* file = nullptr;
    // The size may be used only when libzip flags it as valid, and the upper limit keeps the cast
    // to int64_t below from turning negative.
    if (zip_stat_index(archive, it->second, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= INT64_MAX) {
      file = zip_fopen_index(archive, it->second, 0);
    }
    // Reached both when the size is unusable and when the entry cannot be opened. No stream exists
    // yet to return the reader, so it is done here.
    if (!file) {
      Release(archive);
      return nullptr;
    }
    return std::make_unique<ZipStream>(shared_from_this(), archive, it->second, file, static_cast<int64_t>(st.size));
  }

  std::optional<std::vector<std::string>> ListFiles(const std::string& dir) override {
    // dirs_ decides whether the folder exists, dirFiles_ only whether it holds files. If
    // "a/b/x.txt" is the sole entry, "a" gives an empty list and "c" gives none.
    if (!dirs_.count(dir)) return std::nullopt;
    auto it = dirFiles_.find(dir);
    if (it == dirFiles_.end()) return std::vector<std::string>();
    return it->second;
  }

  bool Exists(const std::string& name) override { return files_.count(name) || dirs_.count(name); }

  void Release(zip_t* archive) {
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(archive);
        return;
      }
    }
    // A surplus reader is closed after the inner block has dropped the lock, so other threads need
    // not wait for it.
    zip_discard(archive);
  }

 private:
  // Limits the idle readers, not the open assets: ten assets open at once use ten readers, and
  // when all are closed eight stay in the pool and two are discarded.
  static constexpr size_t kMaxIdle = 8;

  explicit ZipSource(std::string path) : path_(std::move(path)) {}

  static zip_t* OpenArchive(const std::string& path) {
    int error = 0;
    return zip_open(path.c_str(), ZIP_RDONLY, &error);
  }

  // Reuses an idle reader, else opens a new one outside the lock. The result is null when that
  // fails, which Open passes on as a missing asset.
  zip_t* Acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        zip_t* archive = idle_.back();
        idle_.pop_back();
        return archive;
      }
    }
    return OpenArchive(path_);
  }

  // Folders come from "x/" entries and from the parents of every file. Entries whose
  // names cannot be asked for (absolute, "..") are left out.
  void Index(zip_t* archive) {
    // The root exists even in an archive without entries.
    dirs_.insert("");
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
      if (!raw || !*raw) continue;
      const std::string_view text(raw);
      auto name = NormalizeName(text);
      if (!name || name->empty()) continue;
      // Tested on the raw name, since NormalizeName drops the trailing slash that marks a folder:
      // "a/b/" becomes "a/b".
      const bool isDir = text.back() == '/';
      const size_t slash = name->rfind('/');
      const std::string parent = slash == std::string::npos ? std::string() : name->substr(0, slash);
      // Adds every parent, so "a/b/c.txt" inserts "a" and then "a/b". Archives need not carry
      // entries for their folders.
      for (size_t p = name->find('/'); p != std::string::npos; p = name->find('/', p + 1))
        dirs_.insert(name->substr(0, p));
      if (isDir) {
        dirs_.insert(*name);
      } else if (files_.emplace(*name, static_cast<zip_uint64_t>(i)).second) {
        // Runs only for the first entry of a name. "a//x" and "a/x" normalize to the same key, so
        // the second is ignored and the folder does not list x twice.
        dirFiles_[parent].push_back(name->substr(slash == std::string::npos ? 0 : slash + 1));
      }
    }
    for (auto& [dir, names] : dirFiles_) std::sort(names.begin(), names.end());
  }

  const std::string path_;
  // Fixed after Load; read without the lock.
  std::unordered_map<std::string, zip_uint64_t> files_;
  std::unordered_set<std::string> dirs_;
  std::unordered_map<std::string, std::vector<std::string>> dirFiles_;

  std::mutex mutex_;
  // Guarded by mutex_. A reader is either in here or in the hands of one stream, never both.
  std::vector<zip_t*> idle_;
};

// Defined down here because Release needs the complete ZipSource. The entry is closed first: once
// released, the archive may be taken by another thread at once.
ZipStream::~ZipStream() {
  if (file_) zip_fclose(file_);
  source_->Release(archive_);
}

// --- handles ---------------------------------------------------------------------

struct OpenAsset {
  // Held for the whole of each operation on the handle, so a read and a seek cannot interleave.
  std::mutex mutex;
  std::unique_ptr<AssetStream> stream;
};

// A snapshot of the folder taken at opening. NextFileName hands out pointers into these strings,
// so names must not change while the handle is open.
struct OpenDir {
  std::mutex mutex;
  std::vector<std::string> names;
  size_t next = 0;
};

// Turns handles into shared objects and the configured path into a source. mutex_ covers the
// tables and the counter, sourceMutex_ the cached source, and the two are never held together.
// File and stream work happens outside mutex_, so one slow asset does not block the others.
class AssetManager {
 public:
  static AssetManager& Instance() {
    // Never destroyed: handles may still be closed from threads that outlive statics.
    static auto* manager = new AssetManager;
    return *manager;
  }

  intptr_t OpenDirectory(const char* dirName) {
    auto name = Name(dirName);
    auto source = name ? CurrentSource() : nullptr;
    if (!source) return 0;
    auto names = source->ListFiles(*name);
    if (!names) return 0;
    auto dir = std::make_shared<OpenDir>();
    dir->names = std::move(*names);
    std::lock_guard lock(mutex_);
    const intptr_t handle = next_++;
    dirs_.emplace(handle, std::move(dir));
    return handle;
  }

  const char* NextFileName(intptr_t handle) {
    auto dir = Find(dirs_, handle);
    if (!dir) return nullptr;
    std::lock_guard lock(dir->mutex);
    return dir->next < dir->names.size() ? dir->names[dir->next++].c_str() : nullptr;
  }

  void Rewind(intptr_t handle) {
    if (auto dir = Find(dirs_, handle)) {
      std::lock_guard lock(dir->mutex);
      dir->next = 0;
    }
  }

  void CloseDirectory(intptr_t handle) { Erase(dirs_, handle); }

  // Asset and directory handles come from the same counter, so a number names at most one of the
  // two: if a directory got 1 and an asset 2, reading from 1 gives 0.
  intptr_t Open(const char* fileName) {
    auto name = Name(fileName);
    auto source = name ? CurrentSource() : nullptr;
    if (!source) return 0;
    auto stream = source->Open(*name);
    if (!stream) return 0;
    auto asset = std::make_shared<OpenAsset>();
    asset->stream = std::move(stream);
    std::lock_guard lock(mutex_);
    const intptr_t handle = next_++;
    assets_.emplace(handle, std::move(asset));
    return handle;
  }

  template <typename F>
  auto WithAsset(intptr_t handle, F&& body, decltype(body(std::declval<AssetStream&>())) none) {
    // This copy of the pointer keeps the stream alive if another thread closes the handle during
    // the call. It is declared before the lock so that the mutex is unlocked before the asset can
    // be destroyed.
    auto asset = Find(assets_, handle);
    if (!asset) return none;
    std::lock_guard lock(asset->mutex);
    return body(*asset->stream);
  }

  void Close(intptr_t handle) { Erase(assets_, handle); }

  bool Exists(const char* path) {
    auto name = Name(path);
    auto source = name ? CurrentSource() : nullptr;
    return source && source->Exists(*name);
  }

 private:
  static std::optional<std::string> Name(const char* text) {
    // A string_view must not be built from a null pointer.
    if (!text) return std::nullopt;
    return NormalizeName(text);
  }

  // The source for the configured path, rebuilt when the path or the file behind it
  // changes; open handles keep the source they were opened from.
  std::shared_ptr<PackageSource> CurrentSource() {
    auto path = HostConfig::Instance().packagePath();
    if (!path || path->empty()) return nullptr;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) return nullptr;
    // A file replaced by renaming shows up as a new inode, one rewritten in place as a new size or
    // modification time. Either makes the key differ and the source is rebuilt.
    const auto key = std::make_tuple(*path, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    std::lock_guard lock(sourceMutex_);
    // The key is stored after a failed load too, so a file that is no zip archive is not parsed
    // again on each call; source_ then stays null until the key changes.
    if (sourceKey_ && *sourceKey_ == key) return source_;
    if (S_ISDIR(st.st_mode)) {
      // "/data/pkg/" becomes "/data/pkg", while "/" alone is kept.
      std::string root = *path;
      while (root.size() > 1 && root.back() == '/') root.pop_back();
      source_ = std::make_shared<DirectorySource>(std::move(root));
    } else if (S_ISREG(st.st_mode)) {
      source_ = ZipSource::Load(*path);  // none for a file that is not a zip archive
    } else {
      source_.reset();
    }
    sourceKey_ = key;
    return source_;
  }

  template <typename T>
  std::shared_ptr<T> Find(const std::unordered_map<intptr_t, std::shared_ptr<T>>& table, intptr_t handle) {
    // 0 is what the open calls return on failure, and next_ starts at 1, so it is never in a
    // table.
    if (handle == 0) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
  }

  template <typename T>
  void Erase(std::unordered_map<intptr_t, std::shared_ptr<T>>& table, intptr_t handle) {
    std::shared_ptr<T> doomed;  // released outside the lock: closing a zip entry may take a while
    // Locals are destroyed in reverse order, so this lock must be declared after doomed.
    std::lock_guard lock(mutex_);
    auto it = table.find(handle);
    if (it == table.end()) return;
    doomed = std::move(it->second);
    table.erase(it);
  }

  std::mutex mutex_;
  intptr_t next_ = 1;  // handles are never reused, so a stale one is just unknown
  std::unordered_map<intptr_t, std::shared_ptr<OpenAsset>> assets_;
  std::unordered_map<intptr_t, std::shared_ptr<OpenDir>> dirs_;

  using SourceKey = std::tuple<std::string, dev_t, ino_t, off_t, time_t, long>;
  std::mutex sourceMutex_;
  std::optional<SourceKey> sourceKey_;
  std::shared_ptr<PackageSource> source_;
};

}  // namespace

QUON_PLUGIN_EXPORT intptr_t AssetMgr_OpenDir(const char* dirName) try {
  return AssetManager::Instance().OpenDirectory(dirName);
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT const char* AssetMgr_GetNextFileName(intptr_t assetDir) try {
  return AssetManager::Instance().NextFileName(assetDir);
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT void AssetMgr_Rewind(intptr_t assetDir) try { AssetManager::Instance().Rewind(assetDir); }
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT void AssetMgr_CloseDir(intptr_t assetDir) try { AssetManager::Instance().CloseDirectory(assetDir); }
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT intptr_t AssetMgr_OpenAsset(const char* fileName) try {
  return AssetManager::Instance().Open(fileName);
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT int32_t AssetMgr_GetLength(intptr_t asset) try {
  return AssetManager::Instance().WithAsset(
      asset, [](AssetStream& s) { return Clamp32(s.Length()); }, int32_t{0});
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT int32_t AssetMgr_Read(intptr_t asset, uint8_t* buffer, int32_t count) try {
  if (!buffer || count <= 0) return 0;
  return AssetManager::Instance().WithAsset(
      asset, [&](AssetStream& s) { return s.Read(buffer, count); }, int32_t{0});
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT void AssetMgr_Seek(intptr_t asset, int32_t offset, int32_t whence) try {
  AssetManager::Instance().WithAsset(
      asset,
      [&](AssetStream& s) {
        int64_t base;
        switch (whence) {
          case SEEK_SET: base = 0; break;
          case SEEK_CUR: base = s.Position(); break;
          case SEEK_END: base = s.Length(); break;
          default: return 0;
        }
        s.SeekTo(std::clamp<int64_t>(base + offset, 0, s.Length()));
        return 0;
      },
      0);
}
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT int32_t AssetMgr_GetRemainingLength(intptr_t asset) try {
  return AssetManager::Instance().WithAsset(
      asset, [](AssetStream& s) { return Clamp32(s.Length() - s.Position()); }, int32_t{0});
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT void AssetMgr_CloseAsset(intptr_t asset) try { AssetManager::Instance().Close(asset); }
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT int32_t AssetMgr_ExistAtPath(const char* path) try {
  return AssetManager::Instance().Exists(path) ? 1 : 0;
}
QUON_PLUGIN_CATCH({})
