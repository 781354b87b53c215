/*
 * Reads, lists, copies, moves, deletes and unpacks files whose paths may lie in the package
 * content folder or on the plain file system. Locate tells the two apart against a root cached
 * under a mutex; package entries then go through AssetMgrWrapper, other paths through POSIX calls
 * or std::filesystem, and changes to package content are refused. The low-level read and write
 * helpers throw, and the methods above them catch, log and give an empty or false result. Both zip
 * extractions share one preparation step, while asynchronous reads go to ThreadMgr and
 * asynchronous writes to the next-frame queue.
 */
#include "IOUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "StringUtil.h"
#include "ZipExtractor.h"
#include "core/CacheBuffer.h"
#include "core/CoroutineMgr.h"
#include "core/GlobalDefine.h"
#include "core/ThreadMgr.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"
#include "native/binding/AssetMgrWrapper.h"
#include "native/binding/NativeConverter.h"
#include "native/binding/Utf8.h"

namespace QuonCore::Util {

using Native::NativeConverter;
using Native::Android::AssetMgrWrapper;
using Resource::ResourceOperationError;
using Bytes = IOUtils::Bytes;
namespace fs = std::filesystem;

namespace {

const char* const kReadOnly = "package content is read-only";

// --- package root ------------------------------------------------------------------

struct PackageRoot {
  std::string folder;  // the package content folder, no trailing "/"
  std::string root;    // folder + "/"
};

// Guards the pointer g_root, not what it points to: the PackageRoot is const, and callers hold
// their own shared_ptr, so a reset does not pull it away from under them.
std::mutex g_rootMutex;
std::shared_ptr<const PackageRoot> g_root;

// Read once a player gives a package content folder; worker threads only read it.
std::shared_ptr<const PackageRoot> Root() {
  std::lock_guard lock(g_rootMutex);
  if (!g_root) {
    // While no folder is given nothing is cached, so the next call asks again. A folder "/a/b//"
    // is stored as folder "/a/b" and root "/a/b/".
    std::string folder = Engine::Application::packageContentPath();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (!folder.empty()) g_root = std::make_shared<PackageRoot>(PackageRoot{folder, folder + "/"});
  }
  return g_root;
}

// The root is a case of its own because it has no entry name: it can be listed and exists, but
// cannot be opened as an asset.
enum class Place { Plain, PackageRoot, PackageEntry };

// Where a path lies; for a package entry `name` is the rest after ASSET_ROOT.
Place Locate(std::string_view path, std::string* name = nullptr) {
  const auto root = Root();
  if (!root) return Place::Plain;
  if (path == root->folder || path == root->root) return Place::PackageRoot;
  // Matching with the slash included keeps neighbours out. With root "/app/assets/", the path
  // "/app/assets/ui/a.png" is an entry named "ui/a.png", while "/app/assets2/a.png" is plain.
  // Bytes are compared as they stand, which is why GetFiles and Exists turn backslashes first.
  if (path.size() > root->root.size() && path.starts_with(root->root)) {
    if (name) name->assign(path.substr(root->root.size()));
    return Place::PackageEntry;
  }
  return Place::Plain;
}

// Covers the root as well as its entries, so the methods that change files also refuse the root
// itself. IsPackagePath is narrower and covers entries only.
bool InPackage(std::string_view path) { return Locate(path) != Place::Plain; }

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string WithoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string WithTrailingSlash(std::string text) {
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

bool IsBlank(const std::string& text) {
  // An empty text counts as blank too. The parameter is unsigned char because isspace is undefined
  // for negative values, which bytes above 127 can be as plain char.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// --- package assets ----------------------------------------------------------------

struct Asset {
  // 0 when the asset could not be opened. The constructor does not throw for that, so users test
  // it before asking for a length or reading.
  intptr_t handle;
  explicit Asset(const std::string& name) {
    const auto cname = NativeConverter::String2CString(name);
    handle = AssetMgrWrapper::AssetMgr_OpenAsset(cname.c_str());
  }
  ~Asset() {
    if (handle != 0) AssetMgrWrapper::AssetMgr_CloseAsset(handle);
  }
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  // Reads exactly `length` bytes; a library read may return fewer than asked.
  void ReadExactly(uint8_t* data, int32_t length, const std::string& path) const {
    int32_t done = 0;
    // For a length of 1000, reads of 600 and then 400 end the loop normally. A result of 0 or less
    // ends it early, and the count below then turns the shortfall into an exception instead of a
    // half-filled buffer.
    while (done < length) {
      const int32_t n = AssetMgrWrapper::AssetMgr_Read(handle, data + done, length - done);
      if (n <= 0) break;
      done += std::min(n, length - done);
    }
    if (done != length) {
      throw std::runtime_error(path + ": read " + std::to_string(done) + " of " + std::to_string(length) + " bytes");
    }
  }
};

// --- plain files -------------------------------------------------------------------

class Fd {
 public:
  // Takes ownership of the descriptor. A negative one is accepted, so the result of open can be
  // wrapped first and tested afterwards.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Forgets the descriptor before closing it, so the destructor cannot close the same number again
  // after it may have been reused. The result is returned because a write error can surface as
  // late as here.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

// Reads errno, so it must be called before another system call can change it.
[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// An open regular file for reading, or none when there is no such file (a folder is
// not a file). Others may read it at the same time.
std::optional<std::pair<std::unique_ptr<Fd>, int64_t>> OpenPlain(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer; it makes no
  // difference for a regular file. O_CLOEXEC keeps the descriptor out of programs started later.
  auto fd = std::make_unique<Fd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd->get() < 0) {
    // These two mean the file is simply not there; ENOTDIR is the case "a.txt/b" where "a.txt" is
    // a file. Other errors, such as a denied permission, throw and so reach the log.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowErrno("cannot open " + path);
  }
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) ThrowErrno("cannot stat " + path);
  // Opening a folder for reading succeeds, so the type has to be tested on the open descriptor.
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return std::make_pair(std::move(fd), static_cast<int64_t>(st.st_size));
}

// Up to `size` bytes; fewer when the file ends first.
size_t ReadUpTo(int fd, uint8_t* data, size_t size, const std::string& path) {
  size_t done = 0;
  // One read may return fewer bytes than asked or be interrupted by a signal, so only a result of
  // 0 is taken as the end of the file.
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot read " + path);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  // Missing parent folders are made first, since open with O_CREAT creates the file but not its
  // folders.
  const fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    fs::create_directories(parent, ec);
    if (ec) throw std::system_error(ec, "cannot create " + parent.string());
  }
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) ThrowErrno("cannot open " + path);
  // A single write may take only part of the data; the pointer and the remaining size move on
  // together until nothing is left.
  while (size > 0) {
    const ssize_t n = ::write(fd.get(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot write " + path);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  // Closed by hand rather than by the destructor, which would drop an error the file system
  // reports only on closing.
  if (fd.Close() != 0) ThrowErrno("cannot write " + path);
}

// Gives the one-argument GetBinaryAsset a name of its own, so its address can be passed to
// SetReader without choosing between the overloads.
std::optional<Bytes> ReadForTask(const std::string& path) { return IOUtils::GetBinaryAsset(path); }

// --- zip extraction ----------------------------------------------------------------

struct Extraction {
  std::string zip;
  std::string dir;
  ZipExtractor::Folder folder = ZipExtractor::Folder::Existing;
};

// Resolves both paths against the persistent data folder and creates the folder. A
// folder this call creates holds nothing anyone reads before the extraction returns:
// it is extracted as fresh.
ResourceOperationError PrepareExtraction(const std::string& zipPath, const std::string& dir, Extraction& out) {
  // Tested before resolving, because GetAbsolutePath turns an empty path into the base folder. An
  // empty dir is allowed for that reason and means the persistent data folder itself.
  if (zipPath.empty()) return ResourceOperationError::InvalidParameter;
  const std::string& persistent = GlobalDefine::persistentDataPath();
  out.dir = IOUtils::GetAbsolutePath(dir, persistent);
  out.zip = IOUtils::GetAbsolutePath(zipPath, persistent);
  if (out.dir.empty()) return ResourceOperationError::InvalidParameter;
  if (InPackage(out.dir)) {
    Engine::Log::Error("ExtractZip " + out.zip + " " + out.dir + " Error " + kReadOnly);
    return ResourceOperationError::InvalidParameter;
  }
  struct stat st {};
  // Must run before CreateFolder, after which the folder would always be found. lstat does not
  // follow links, so even a link that leads nowhere counts as existing.
  if (::lstat(out.dir.c_str(), &st) != 0 && errno == ENOENT) out.folder = ZipExtractor::Folder::Fresh;
  if (!IOUtils::CreateFolder(out.dir)) return ResourceOperationError::ZipExtractError;
  std::error_code ec;
  // The archive is looked for after the target folder is made, so a missing archive still leaves
  // that folder behind. An archive inside the package is reported as not existing.
  if (InPackage(out.zip) || !fs::is_regular_file(out.zip, ec)) return ResourceOperationError::FileNotExist;
  return ResourceOperationError::None;
}

std::unique_ptr<ZipExtractor> OpenArchive(const Extraction& e, ZipExtractor::Reading reading) {
  std::string message;
  auto zip = ZipExtractor::Open(e.zip, e.dir, message, reading, e.folder);
  if (!zip) Engine::Log::Error("ExtractZip " + e.zip + " " + e.dir + " Error " + message);
  return zip;
}

}  // namespace

// --- package root ----------------------------------------------------------------------

std::string IOUtils::ASSET_ROOT() {
  const auto root = Root();
  return root ? root->root : std::string();
}

int32_t IOUtils::ASSET_ROOT_LENGTH() {
  const auto root = Root();
  return root ? static_cast<int32_t>(root->root.size()) : 0;
}

bool IOUtils::IsPackagePath(std::string_view path) { return Locate(path) == Place::PackageEntry; }

void IOUtils::ResetForTests() {
  // Only the cached pointer is dropped; the next Root call reads the package content folder again.
  std::lock_guard lock(g_rootMutex);
  g_root.reset();
}

// --- reading ---------------------------------------------------------------------------

std::optional<Bytes> IOUtils::GetBinaryAsset(const std::string& assetPath) {
  if (assetPath.empty()) return std::nullopt;
  try {
    std::string name;
    if (Locate(assetPath, &name) == Place::PackageEntry) {
      Asset asset(name);
      if (asset.handle == 0) return std::nullopt;
      const int32_t length = AssetMgrWrapper::AssetMgr_GetLength(asset.handle);
      // A package entry of length 0 gives none, while an empty plain file gives an empty result.
      // CopyFile relies on IsEmptyPackageEntry to tell an empty entry from a missing one.
      if (length <= 0) return std::nullopt;
      Bytes data(static_cast<size_t>(length));
      asset.ReadExactly(data.data(), length, assetPath);
      return data;
    }
    auto file = OpenPlain(assetPath);
    if (!file) return std::nullopt;
    Bytes data;
    data.resize(static_cast<size_t>(file->second));
    // The measured size is only a first guess. If 100 bytes were measured and the file is now 130,
    // this read brings 100 and the loop the other 30. If it shrank to 60, the loop is not entered
    // and the last resize cuts the result to 60.
    size_t done = ReadUpTo(file->first->get(), data.data(), data.size(), assetPath);
    // The file may have grown since it was measured; read on to its end.
    for (uint8_t chunk[16 * 1024]; done == data.size();) {
      const size_t n = ReadUpTo(file->first->get(), chunk, sizeof chunk, assetPath);
      if (n == 0) break;
      data.insert(data.end(), chunk, chunk + n);
      done += n;
    }
    data.resize(done);
    return data;
  } catch (const std::exception& e) {
    Engine::Log::Error(std::string("GetBinaryAsset ") + e.what());
    return std::nullopt;
  }
}

bool IOUtils::GetBinaryAsset(const std::string& assetPath, Bytes& data, int32_t& length) {
  // Only the first `length` bytes of `data` belong to the file; the buffer may be longer and hold
  // older content behind them. Each failure leaves length at 0.
  length = 0;
  if (assetPath.empty()) return false;
  // A buffer too short for the file is replaced by a pooled one.
  auto room = [&data](int32_t size) {
    if (data.size() < static_cast<size_t>(size)) {
      CacheBuffer::Recycle(data);
      data = CacheBuffer::Get(size);
    }
  };
  try {
    std::string name;
    if (Locate(assetPath, &name) == Place::PackageEntry) {
      Asset asset(name);
      if (asset.handle == 0) return false;
      const int32_t size = AssetMgrWrapper::AssetMgr_GetLength(asset.handle);
      if (size <= 0) return false;
      room(size);
      asset.ReadExactly(data.data(), size, assetPath);
      length = size;
      return true;
    }
    auto file = OpenPlain(assetPath);
    if (!file) return false;
    // The length is handed back as an int32_t, so a larger file is refused instead of being cut
    // short.
    if (file->second > INT32_MAX) throw std::runtime_error(assetPath + " is too large for a buffer");
    const auto size = static_cast<int32_t>(file->second);
    room(size);
    // Takes the count really read, not the measured size, so a file that shrank in between gives a
    // smaller length.
    length = static_cast<int32_t>(ReadUpTo(file->first->get(), data.data(), static_cast<size_t>(size), assetPath));
    return true;
  } catch (const std::exception& e) {
    length = 0;
    Engine::Log::Error(std::string("GetBinaryAsset ") + e.what());
    return false;
  }
}

bool IOUtils::ReadInPieces(const std::string& assetPath, const PieceSink& sink) {
  if (assetPath.empty() || !sink) return false;
  // Pieces are 1048576 bytes, so a package entry of 2500000 bytes arrives as two full pieces and
  // one of 402848. The same buffer is filled again for each piece, so a sink must copy what it
  // wants to keep.
  constexpr size_t kPiece = 1 << 20;
  try {
    std::vector<uint8_t> buffer(kPiece);
    std::string name;
    if (Locate(assetPath, &name) == Place::PackageEntry) {
      Asset asset(name);
      if (asset.handle == 0) return false;
      const int32_t length = AssetMgrWrapper::AssetMgr_GetLength(asset.handle);
      if (length <= 0) return false;
      for (int32_t done = 0; done < length;) {
        const int32_t n = std::min<int32_t>(length - done, static_cast<int32_t>(kPiece));
        asset.ReadExactly(buffer.data(), n, assetPath);
        // A sink that returns false stops the reading, and the whole call then gives false; true
        // means the sink accepted everything up to the end.
        if (!sink(buffer.data(), static_cast<size_t>(n))) return false;
        done += n;
      }
      return true;
    }
    auto file = OpenPlain(assetPath);
    if (!file) return false;
    for (;;) {
      const size_t n = ReadUpTo(file->first->get(), buffer.data(), buffer.size(), assetPath);
      // An empty plain file ends here at once: the result is true without one call to the sink.
      if (n == 0) return true;
      if (!sink(buffer.data(), n)) return false;
    }
  } catch (const std::exception& e) {
    Engine::Log::Error(std::string("ReadInPieces ") + e.what());
    return false;
  }
}

void IOUtils::InstallTaskReaders() {
  // Both readers accept package paths as well as plain ones. Setting them again stores the same
  // functions, so ReadAsync can do it on each call.
  Thread::ReadFileTask::SetReader(&ReadForTask);
  Thread::CalcFileMD5Task::SetReader(&IOUtils::ReadInPieces);
}

std::optional<uint64_t> IOUtils::ZipUnpackedSize(const std::string& zipPath) {
  std::string message;
  // A relative path is resolved against the persistent data folder, as for the extraction itself.
  const auto size = ZipExtractor::UnpackedSize(GetAbsolutePath(zipPath, GlobalDefine::persistentDataPath()), message);
  if (!size) Engine::Log::Error("ZipUnpackedSize " + zipPath + " Error " + message);
  return size;
}

std::optional<std::string> IOUtils::GetTextAsset(const std::string& assetPath) {
  auto data = GetBinaryAsset(assetPath);
  if (!data) return std::nullopt;
  return Native::SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

std::optional<std::vector<std::string>> IOUtils::GetFiles(const std::string& path) {
  const std::string p = Slashes(path);
  std::string name;
  const Place place = Locate(p, &name);
  if (place != Place::Plain) {
    // For the root the name is empty and the top folder is opened. Otherwise "ui/" becomes "ui",
    // and the slash is put back in the prefix, so the results are full paths such as root +
    // "ui/a.png" that GetBinaryAsset can take.
    const std::string folder = WithoutTrailingSlashes(name);
    const auto cfolder = NativeConverter::String2CString(folder);
    const intptr_t dir = AssetMgrWrapper::AssetMgr_OpenDir(cfolder.c_str());
    if (dir == 0) return std::nullopt;
    const std::string prefix = ASSET_ROOT() + (folder.empty() ? folder : folder + "/");
    std::vector<std::string> files;
    while (const char* next = AssetMgrWrapper::AssetMgr_GetNextFileName(dir)) {
      if (auto file = NativeConverter::CString2String(next)) files.push_back(prefix + *file);
    }
    AssetMgrWrapper::AssetMgr_CloseDir(dir);
    return files;
  }
  try {
    std::vector<std::string> files;
    const std::string prefix = WithTrailingSlash(p);
    for (const auto& entry : fs::directory_iterator(p)) {
      // With an error code, an entry that disappears or cannot be examined during the walk is left
      // out instead of ending the whole listing.
      std::error_code ec;
      if (entry.is_regular_file(ec)) files.push_back(prefix + entry.path().filename().string());
    }
    // directory_iterator promises no order, so sorting makes the result repeatable. The package
    // branch keeps the order in which names arrive.
    std::sort(files.begin(), files.end());
    return files;
  } catch (const std::exception& e) {
    Engine::Log::Error("GetFiles " + p + " Error " + e.what());
    return std::nullopt;
  }
}

bool IOUtils::Exists(const std::string& path) {
  if (IsBlank(path)) return false;
  const std::string p = Slashes(path);
  std::string name;
  switch (Locate(p, &name)) {
    case Place::PackageRoot: return true;
    case Place::PackageEntry: {
      name = WithoutTrailingSlashes(name);
      // Happens when only extra slashes follow the root, as in "/app/assets//"; that is still the
      // root.
      if (name.empty()) return true;
      const auto cname = NativeConverter::String2CString(name);
      return AssetMgrWrapper::AssetMgr_ExistAtPath(cname.c_str());
    }
    case Place::Plain: break;
  }
  std::error_code ec;
  return fs::exists(p, ec);
}

bool IOUtils::FileExists(const std::string& path) {
  if (IsBlank(path)) return false;
  const std::string p = Slashes(path);
  if (InPackage(p)) return Exists(p);
  std::error_code ec;
  // status follows links, so a link to a file counts as a file and a link that leads nowhere does
  // not.
  const auto status = fs::status(p, ec);
  return fs::exists(status) && !fs::is_directory(status);
}

// --- changing files ----------------------------------------------------------------------

bool IOUtils::Delete(const std::string& path) {
  if (path.empty()) return false;
  if (InPackage(path)) {
    Engine::Log::Error("Delete " + path + " Error " + kReadOnly);
    return false;
  }
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a folder goes to the plain remove below,
  // and a link that leads nowhere is still found and removed. Nothing at the path counts as
  // success, so deleting twice is fine.
  const auto status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return true;
  // A link is removed itself, never what it points to.
  if (fs::is_directory(status)) {
    fs::remove_all(path, ec);
  } else {
    fs::remove(path, ec);
  }
  if (ec) {
    Engine::Log::Error("Delete " + path + " Error " + ec.message());
    return false;
  }
  return true;
}

int64_t IOUtils::GetFileLength(const std::string& path) {
  // 0 stands for an empty file and equally for a missing one, a folder or a package path; a caller
  // that must tell them apart needs another test.
  if (path.empty() || InPackage(path)) return 0;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  const auto size = fs::file_size(path, ec);
  if (ec) {
    Engine::Log::Error("GetFileLength " + path + " Error " + ec.message());
    return 0;
  }
  return static_cast<int64_t>(size);
}

std::string IOUtils::GetAbsolutePath(const std::string& path, const std::string& dir) {
  std::string p = Slashes(path);
  // Paths starting with "jar:" or "/" are taken as absolute and ignore dir. Otherwise "a\b.txt"
  // with dir "/data" gives "/data/a/b.txt", and an empty path gives dir itself. Parts such as ".."
  // are kept as they are.
  if (p.starts_with("jar:") || p.starts_with("/")) return p;
  if (dir.empty()) return p;
  const std::string d = Slashes(dir);
  if (p.empty()) return d;
  return d.ends_with("/") ? d + p : d + "/" + p;
}

bool IOUtils::CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (InPackage(path)) {
    Engine::Log::Error("CreateFolder Error " + path + " " + kReadOnly);
    return false;
  }
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  // The final test has an error code of its own so that it cannot overwrite the reason from
  // create_directories before it is logged.
  std::error_code check;
  if (ec || !fs::is_directory(path, check)) {
    Engine::Log::Error("CreateFolder Error " + path + " " + (ec ? ec.message() : "not a folder"));
    return false;
  }
  return true;
}

bool IOUtils::ClearFolder(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) return false;
  if (InPackage(path)) {
    Engine::Log::Error("ClearFolder Fail " + path + " " + kReadOnly);
    return false;
  }
  try {
    for (const auto& entry : fs::directory_iterator(path)) {
      // is_directory follows links, so the second test is needed to send a link to a folder to the
      // plain remove, which takes the link and leaves the target's content alone. The first
      // failure ends the loop, with earlier entries already gone.
      if (entry.is_directory() && !entry.is_symlink()) {
        fs::remove_all(entry.path());
      } else {
        fs::remove(entry.path());
      }
    }
    return true;
  } catch (const std::exception& e) {
    Engine::Log::Error("ClearFolder Fail " + path + " " + e.what());
    return false;
  }
}

namespace {

bool IsEmptyPackageEntry(const std::string& path) {
  std::string name;
  if (Locate(path, &name) != Place::PackageEntry) return false;
  // Opens the entry once more, because GetBinaryAsset gives none for missing and empty entries
  // alike. A handle with length 0 proves that the entry exists.
  Asset asset(name);
  return asset.handle != 0 && AssetMgrWrapper::AssetMgr_GetLength(asset.handle) == 0;
}

}  // namespace

bool IOUtils::CopyFile(const std::string& srcPath, const std::string& dstPath) {
  if (srcPath.empty() || dstPath.empty()) return false;
  try {
    if (InPackage(dstPath)) throw std::runtime_error(kReadOnly);
    // The whole source is held in memory before the destination is touched, so a failed read
    // changes nothing there.
    auto data = GetBinaryAsset(srcPath);
    // A package entry of length 0 reads as none, yet it is a file: it copies as an empty
    // one, or a build shipping one would never finish seeding its update tree.
    if (!data && IsEmptyPackageEntry(srcPath)) data.emplace();
    if (!data) return false;
    // Through a temporary file and a rename: a copy that fails (a full disk) leaves the
    // destination as it was, never half written.
    const fs::path parent = fs::path(dstPath).parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent, ec)) fs::create_directories(parent);
    std::string error;
    if (!Engine::WriteFileReplacing(dstPath, *data, error)) throw std::runtime_error(error);
    return true;
  } catch (const std::exception& e) {
    Engine::Log::Error("CopyFile Error " + srcPath + " " + dstPath + " " + e.what());
    return false;
  }
}

bool IOUtils::CopyDirectory(const std::string& srcPath, const std::string& dstPath) {
  if (srcPath.empty() || dstPath.empty()) return false;
  const std::string src = WithTrailingSlash(Slashes(srcPath));
  const std::string dst = WithTrailingSlash(Slashes(dstPath));
  std::error_code ec;
  if (InPackage(src) || !fs::is_directory(src, ec)) return false;
  std::vector<std::string> files;  // relative to src, listed before copying
  try {
    if (InPackage(dst)) throw std::runtime_error(kReadOnly);
    // A destination inside the source is not walked, so copies are never copied again.
    const fs::path inner = fs::weakly_canonical(dst);
    for (auto it = fs::recursive_directory_iterator(src); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory()) {
        // Both sides are canonical paths with links resolved, so the folder is recognised even if
        // it is spelled differently. weakly_canonical also accepts a destination that does not
        // exist yet.
        if (fs::weakly_canonical(it->path()) == inner) it.disable_recursion_pending();
      } else if (it->is_regular_file()) {
        // With src "/d/", the file "/d/a/b.txt" is listed as "a/b.txt" and later joined to dst.
        // Only regular files are listed, so empty folders are not recreated.
        files.push_back(it->path().lexically_relative(src).generic_string());
      }
    }
  } catch (const std::exception& e) {
    Engine::Log::Error("CopyDirectory " + src + " " + dst + " Error " + e.what());
    return false;
  }
  // CopyFile makes the parent folders as needed. A copy that fails neither stops the others nor
  // changes the result: true says that the source could be listed.
  for (const auto& file : files) CopyFile(src + file, dst + file);
  return true;
}

bool IOUtils::MoveFile(const std::string& srcPath, const std::string& dstPath) {
  if (srcPath.empty() || dstPath.empty()) return false;
  try {
    if (InPackage(srcPath) || InPackage(dstPath)) throw std::runtime_error(kReadOnly);
    std::error_code ec;
    const auto status = fs::symlink_status(srcPath, ec);
    // A source that is not there counts as already moved, so repeating a finished move succeeds.
    if (!fs::exists(status)) return true;
    const fs::path parent = fs::path(dstPath).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) fs::create_directories(parent);
    // rename replaces an existing destination file in one step but cannot cross file systems; that
    // one error is handled below, and any other goes to the log.
    fs::rename(srcPath, dstPath, ec);
    if (ec == std::errc::cross_device_link) {
      // Another file system: copy, then remove the source.
      if (fs::is_directory(status)) {
        // fs::copy would merge into a folder that already exists, so the move is refused with the
        // rename's error instead.
        if (fs::exists(dstPath)) throw std::system_error(ec);
        fs::copy(srcPath, dstPath, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // Reached only if the copy did not throw, so a failed move across file systems keeps its
        // source.
        fs::remove_all(srcPath);
      } else {
        // overwrite_existing matches what rename does with a destination file; copy_symlinks moves
        // a link as a link rather than the content behind it.
        fs::copy(srcPath, dstPath, fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks);
        fs::remove(srcPath);
      }
    } else if (ec) {
      throw std::system_error(ec);
    }
    return true;
  } catch (const std::exception& e) {
    Engine::Log::Error("MoveFile " + srcPath + " " + dstPath + " Error " + e.what());
    return false;
  }
}

// --- zip extraction ----------------------------------------------------------------------

ResourceOperationError IOUtils::ExtractZip(const std::string& zipPath, const std::string& dir) {
  Extraction e;
  if (const auto error = PrepareExtraction(zipPath, dir, e); error != ResourceOperationError::None) return error;
  const auto zip = OpenArchive(e, ZipExtractor::Reading::IntoMemory);
  if (!zip) return ResourceOperationError::FileOpenError;
  std::string message;
  // Entries are unpacked in archive order within this one call, and the first failure ends it.
  // Nothing here removes what earlier entries wrote.
  for (int64_t i = 0; i < zip->EntryCount(); ++i) {
    if (const auto error = zip->ExtractEntry(i, message); error != ResourceOperationError::None) {
      Engine::Log::Error(message);
      return error;
    }
  }
  return ResourceOperationError::None;
}

// Clang 14 cannot emit coverage tables for a coroutine ("difference across sections"),
// so fuzz builds leave this one uninstrumented; the walk it drives is instrumented.
#if defined(__clang__)
#define QUON_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QUON_NO_COVERAGE
#endif

// The callback and strings are taken by value because the coroutine runs on over later frames,
// when references to the caller's arguments could be dangling. The optional `failure` string
// receives the message of a failed entry, which the callback does not carry.
QUON_NO_COVERAGE Engine::FrameTask IOUtils::ExtractZipAsync(ExtractProgress callback, std::string zipPath,
                                                            std::string dir, std::shared_ptr<std::string> failure) {
  auto report = [&callback](ResourceOperationError error, int32_t progress) {
    if (callback) callback(error, progress);
  };
  Extraction e;
  if (const auto error = PrepareExtraction(zipPath, dir, e); error != ResourceOperationError::None) {
    report(error, 0);
    co_return;
  }
  // Held in the frame: destroying the task, at its end or when stopped, closes the archive.
  // One entry a frame: the archive stays open in the file rather than in memory.
  const auto zip = OpenArchive(e, ZipExtractor::Reading::FromFile);
  if (!zip) {
    report(ResourceOperationError::FileOpenError, 0);
    co_return;
  }
  const int64_t total = zip->EntryCount();
  // Without this an empty archive would skip the loop and finish with no report at all.
  if (total == 0) {
    report(ResourceOperationError::None, 100);
    co_return;
  }
  int32_t progress = 0;
  std::string message;
  for (int64_t i = 0; i < total; ++i) {
    if (const auto error = zip->ExtractEntry(i, message); error != ResourceOperationError::None) {
      Engine::Log::Error(message);
      if (failure) *failure = message;
      report(error, progress);
      co_return;
    }
    // Multiplied before dividing, in 64 bits, so whole percents come out: three entries report 33,
    // 66 and 100. If the third fails, its error is reported with 66, the progress reached before
    // it.
    progress = static_cast<int32_t>((i + 1) * 100 / total);
    report(ResourceOperationError::None, progress);
    // The wait gives the frame back between entries. None follows the last one, so the task ends
    // right after reporting 100.
    if (i + 1 < total) co_yield Engine::WaitForSeconds{0.01f};
  }
}

// --- off-frame reads and writes ------------------------------------------------------------

void IOUtils::ReadAsync(const std::string& path, ReadCallback callback) {
  // With an empty path nothing is started and the callback is not called.
  if (path.empty() || !callback) return;
  InstallTaskReaders();
  Thread::ThreadMgr::Run(Thread::ReadFileTask::Get(path, std::move(callback)));
}

void IOUtils::WriteAsync(const std::string& path, std::optional<Bytes> data, WriteCallback callback) {
  // Missing data is not the same as empty data: none returns without calling the callback, while
  // an empty buffer writes an empty file.
  if (path.empty() || !data) return;
  // Shared because two places may need the callback: the queued job, or the branch below when the
  // job was not accepted.
  auto done = std::make_shared<WriteCallback>(std::move(callback));
  const bool queued = CoroutineMgr::CallNextFrame([path, data = std::move(*data), done] {
    bool ok = true;
    try {
      // Tested inside the job so that a refused path reaches the callback as a failure in the same
      // way as a write error.
      if (InPackage(path)) throw std::runtime_error(kReadOnly);
      WriteWholeFile(path, data.data(), data.size());
    } catch (const std::exception& e) {
      Engine::Log::Error("WriteAsync " + path + " error " + e.what());
      ok = false;
    }
    // Called outside the try block, so an exception from the callback is not logged as a failed
    // write.
    if (*done) (*done)(path, ok);
  });
  // A write that cannot be queued is reported, not lost without a word.
  if (!queued) {
    Engine::Log::Error("WriteAsync " + path + " error the next-frame queue is full or not running");
    if (*done) (*done)(path, false);
  }
}

}  // namespace QuonCore::Util
