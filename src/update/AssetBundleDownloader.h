#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace QuonCore::Resource {

// Fetches single files over HTTP into the update tree for the content-list update. At
// most maxConcurrentDownload fetches run at once; each streams its body into the file
// savePath + ".tmp" (continuing what an earlier attempt left there when the server
// answers range requests), is checked against its MD5 and only then moved over savePath.
// The digest is of the file's bytes: taken off the main thread as the body is written, or,
// for a file continued from an earlier attempt, read back on the worker pool. A failed
// attempt is retried at once until errorMaxRetry attempts were made; every task is
// reported exactly once through the completion callback, from the per-frame step at the
// end of the frame. Main thread only; task records are pooled.
class AssetBundleDownloader {
 public:
  enum class TASK_STATE : int32_t { None = 0, Downloading = 1, Success = 2, Failed = 3 };
  using DownloadTaskCB = std::function<void(const std::string& taskName, bool bSuccess)>;
  // Bytes free for a path's file system; none when unknown.
  using FreeSpaceProbe = std::function<std::optional<uint64_t>(const std::string& path)>;

  // Ignored when already initialised; starts the per-frame step.
  static void Init(int32_t iMaxConcurrentDownload, DownloadTaskCB dCB, int32_t errMaxRetry);
  // Ignored before Init and for a name already queued or running; starts the fetch at
  // once when fewer than the limit are in flight. `expectedSize` (when known) is checked
  // against the free space before each fetch.
  static void AddDownloadTask(const std::string& taskName, const std::string& url, const std::string& savePath,
                              const std::optional<std::string>& md5check, int64_t expectedSize = -1);
  static void SetMaxConcurrrent(int32_t iMaxConcurrentDownload);
  // Aborts what is in flight and forgets every task without reporting it.
  static void Release();

  static bool bInited();
  static bool isDebug();
  static void set_isDebug(bool value);
  static int32_t concurrentDownloadCnt();
  static int32_t maxConcurrentDownload();
  static size_t TaskCount();

  // Free space of the file system holding `path` (or its nearest existing folder).
  static std::optional<uint64_t> FreeSpace(const std::string& path);
  // Answers FreeSpace instead of the file system; none restores it. For tests.
  static void SetFreeSpaceProbe(FreeSpaceProbe probe);
};

}  // namespace QuonCore::Resource
