#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ResourceOperationError.h"
#include "core/ReadFileTask.h"
#include "engine/core/FrameTask.h"

namespace QuonCore::Util {

// One path-based file API over package files (read through the plugin's package asset
// reader) and plain files. A package path is a path below ASSET_ROOT; the package is
// read-only, so operations that write, move or delete refuse paths inside it.
// Failures are logged errors and return values; nothing throws to the caller.
// GetBinaryAsset, GetTextAsset, Exists, FileExists and GetFiles may run on any thread;
// everything else is main-thread only.
class IOUtils {
 public:
  using Bytes = std::vector<uint8_t>;
  using ExtractProgress = std::function<void(Resource::ResourceOperationError error, int32_t progress)>;
  using ReadCallback = Thread::ReadFileTask::Callback;
  using WriteCallback = std::function<void(const std::string& path, bool success)>;

  // The package content folder's path (trailing slashes dropped) followed by "/", fixed
  // by the first use that finds a package content folder; "" while there is none, and
  // then no path is a package path.
  static std::string ASSET_ROOT();
  static int32_t ASSET_ROOT_LENGTH();
  // True for a path that starts with ASSET_ROOT and is longer than it.
  static bool IsPackagePath(std::string_view path);
  // Forgets ASSET_ROOT so the next use reads the current player's; for tests, while no
  // other thread is inside IOUtils.
  static void ResetForTests();

  // The whole file; none for an empty path, a missing file or a package asset of
  // length 0. An empty plain file gives an empty array.
  static std::optional<Bytes> GetBinaryAsset(const std::string& assetPath);
  // Reads into `data` when it is long enough, else replaces it with a pooled buffer
  // (CacheBuffer) that may be longer than the file; `length` is the byte count, 0 on failure.
  static bool GetBinaryAsset(const std::string& assetPath, Bytes& data, int32_t& length);
  // Hands the file to `sink` in pieces of at most 1 MiB, plain or package file alike,
  // never holding it whole; false when it cannot be read or `sink` returns false. Any
  // thread.
  using PieceSink = Thread::CalcFileMD5Task::PieceSink;
  static bool ReadInPieces(const std::string& assetPath, const PieceSink& sink);
  // Gives the worker tasks of core (ReadFileTask, CalcFileMD5Task) the readers above,
  // so they read package paths too. Called at start-up; idempotent.
  static void InstallTaskReaders();
  // The total unpacked size of a zip's entries; none when it cannot be read.
  static std::optional<uint64_t> ZipUnpackedSize(const std::string& zipPath);
  // GetBinaryAsset decoded as UTF-8; invalid sequences become U+FFFD.
  static std::optional<std::string> GetTextAsset(const std::string& assetPath);
  // The files directly in a folder (not sub-folders, not recursive), sorted by name,
  // each as the folder path + "/" + name; none when the folder cannot be listed.
  static std::optional<std::vector<std::string>> GetFiles(const std::string& path);
  static bool Exists(const std::string& path);
  // As Exists, but outside the package folders do not count.
  static bool FileExists(const std::string& path);
  // A file, or a folder with everything in it; a path that is neither gives true.
  static bool Delete(const std::string& path);
  // Plain files only; 0 for an empty or missing path.
  static int64_t GetFileLength(const std::string& path);
  // `path` with "/" separators made absolute against `dir`; paths starting with "/" or
  // "jar:" are already absolute.
  static std::string GetAbsolutePath(const std::string& path, const std::string& dir);
  static bool CreateFolder(const std::string& path);
  // Empties the folder, keeping it.
  static bool ClearFolder(const std::string& path);
  // The source may be a package file; the destination's folder is created as needed.
  // The destination is replaced whole (temporary file and rename) or left as it was.
  static bool CopyFile(const std::string& srcPath, const std::string& dstPath);
  // Every file below the source to the same place below the destination, overwriting
  // same-named files and keeping the others. True when the walk completes, even if
  // single copies failed (they log their own error).
  static bool CopyDirectory(const std::string& srcPath, const std::string& dstPath);
  // A file replaces an existing destination file; a folder moves as a whole; a missing
  // source gives true.
  static bool MoveFile(const std::string& srcPath, const std::string& dstPath);

  // Extracts every entry of a plain zip file below `dir`, overwriting existing files.
  // Relative paths resolve against the persistent data folder. Stops at the first entry
  // that fails (ZipCrcError for a checksum failure, ZipExtractError otherwise, absolute
  // names and names leading out of `dir` included); entries already extracted stay, and
  // a file is replaced only once its entry has been read and verified in full. In a
  // folder the call creates, new files are written in place (the folder is the staging
  // area), and a failed entry's partial file is removed.
  static Resource::ResourceOperationError ExtractZip(const std::string& zipPath, const std::string& dir);
  // The same walk as a frame task, one entry per step 0.01 s apart. After each entry
  // callback(None, entries done * 100 / entries); an archive without entries reports
  // callback(None, 100) once, so a caller waiting for 100 always gets it. A failure ends
  // with callback(error, last progress), the reason (as logged) in `failure` when given.
  // The archive is closed when the task ends or is stopped.
  static Engine::FrameTask ExtractZipAsync(ExtractProgress callback, std::string zipPath, std::string dir,
                                           std::shared_ptr<std::string> failure = nullptr);

  // Reads the file with GetBinaryAsset on a worker thread; the callback receives
  // (path, bytes or none) on the main thread in a later frame (ThreadMgr::Update).
  // Ignored for an empty path or a missing callback.
  static void ReadAsync(const std::string& path, ReadCallback callback);
  // Writes on the main thread in the next frame (CoroutineMgr::CallNextFrame), creating
  // the folder; the callback, if any, then receives (path, success). Ignored for an
  // empty path or missing data.
  static void WriteAsync(const std::string& path, std::optional<Bytes> data, WriteCallback callback);

  // Reads through the engine's web requests (IOUtilsWeb.cpp), as frame tasks for the
  // caller to start: a package path is the request's address, any other path becomes a
  // "file://" address (relative paths resolve against the persistent data folder). When
  // the request ends, `action` receives (path, bytes), or (path, none) on an error. An
  // empty path or a missing action waits one frame and does nothing. Stopping the task
  // aborts its request without a call.
  using OnBinaryAssetLoaded = std::function<void(const std::string& path, const std::optional<Bytes>& data)>;
  using OnTextAssetLoaded = std::function<void(const std::string& path, const std::optional<std::string>& data)>;
  using OnLoadProcess = std::function<void(const std::string& path, float progress)>;
  static Engine::FrameTask GetBinaryAsset(std::string assetPath, OnBinaryAssetLoaded action);
  // As above; while the request runs, `processAction` receives (path, download progress
  // 0..1) once per frame.
  static Engine::FrameTask GetBinaryAsset(std::string assetPath, OnBinaryAssetLoaded action,
                                          OnLoadProcess processAction);
  // The response decoded as UTF-8 (invalid sequences become U+FFFD).
  static Engine::FrameTask GetTextAssetAsync(std::string assetPath, OnTextAssetLoaded action);
};

}  // namespace QuonCore::Util
