#include "AssetBundleDownloader.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/BlockQueue.h"
#include "core/CoroutineMgr.h"
#include "core/MD5.h"
#include "core/ReadFileTask.h"
#include "core/ThreadMgr.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/web/WebRequest.h"
#include "network/HttpMgr.h"
#include "storage/IOUtils.h"

namespace QuonCore::Resource {
namespace {

namespace fs = std::filesystem;
using TASK_STATE = AssetBundleDownloader::TASK_STATE;

// One queued or running download. The state goes from None to Downloading and ends at Success or
// Failed; a retry sets Downloading again under a new attempt number. Records are held by shared
// pointers because a waiting coroutine or digest callback can outlive the task's place in the
// list.
struct TaskData {
  std::string taskName;
  std::string url;
  std::string savePath;
  std::optional<std::string> md5check;
  TASK_STATE state = TASK_STATE::None;
  // Counts failed attempts, not extra tries: with errorMaxRetry at 3, the third failure ends the
  // task.
  int32_t retryCnt = 0;
  int64_t expectedSize = -1;
  // The temporary file's bytes are known to be wrong: the next attempt must not continue them.
  bool restartClean = false;
  // Serial of the running attempt; callbacks of an attempt that is no longer current
  // (released, recycled) compare it and do nothing.
  uint64_t attempt = 0;

  // Runs before a record is pooled and on Release. Attempt 0 matches no real attempt, because
  // serials start at 1, so late callbacks for the old task fail the test in Current.
  void Reset() {
    state = TASK_STATE::None;
    retryCnt = 0;
    taskName.clear();
    url.clear();
    savePath.clear();
    md5check.reset();
    expectedSize = -1;
    restartClean = false;
    attempt = 0;
  }
};
using TaskPtr = std::shared_ptr<TaskData>;

struct State {
  bool bInited = false;
  bool isDebug = false;
  int32_t maxConcurrentDownload = 0;
  int32_t concurrentDownloadCnt = 0;
  int32_t errorMaxRetry = 3;
  std::vector<TaskPtr> taskList;
  std::unique_ptr<BlockQueue<TaskPtr>> cacheTaskQueue;
  std::vector<std::shared_ptr<Engine::WebRequest>> downloadRequestList;
  AssetBundleDownloader::DownloadTaskCB downloadTaskCB;
  AssetBundleDownloader::FreeSpaceProbe freeSpaceProbe;
  Engine::Coroutine checkTask;
  uint64_t serial = 0;
};

State& S() {
  static State s;
  return s;
}

std::string GameTime() { return std::to_string(Engine::Time::time()); }
std::string TempPath(const TaskData& td) { return td.savePath + ".tmp"; }

// Must be asked after each wait, before the task or the counters are touched: Release zeroes the
// slot count, and a late result would otherwise take it below zero.
bool Current(const TaskPtr& td, uint64_t attempt) {
  return S().bInited && td->attempt == attempt && td->state == TASK_STATE::Downloading;
}

std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void StartHttpDownload(const TaskPtr& td);

// The one place where a finished attempt gives its slot back, so each StartHttpDownload must reach
// it once unless Release comes first. On a retry the slot is freed here and taken again by
// StartHttpDownload at once, which leaves the count unchanged.
void OnHttpdownloadFinished(const TaskPtr& td, bool success, const std::string& errorMsg) {
  State& s = S();
  --s.concurrentDownloadCnt;
  if (success) {
    td->state = TASK_STATE::Success;
    return;
  }
  ++td->retryCnt;
  if (s.isDebug) {
    Engine::Log::Warning("[abdown]downfailed:" + td->taskName + " attempt:" + std::to_string(td->retryCnt) +
                         " reason:" + errorMsg);
  }
  if (td->retryCnt < s.errorMaxRetry) {
    StartHttpDownload(td);
  } else {
    td->state = TASK_STATE::Failed;
  }
}

// A failure that an immediate retry cannot mend (no room for the file): the task fails now.
void FailForGood(const TaskPtr& td, const std::string& errorMsg) {
  // Lifts the count so that the increment in OnHttpdownloadFinished reaches the limit: with a
  // limit of 3 and no failure yet, 0 becomes 2, then 3, and 3 < 3 is false, so no retry starts.
  td->retryCnt = std::max(td->retryCnt, S().errorMaxRetry - 1);
  OnHttpdownloadFinished(td, false, errorMsg);
}

void MoveIntoPlace(const TaskPtr& td) {
  // A target that is not there afterwards (the temporary file vanished, the folder
  // could not be made) is a failed attempt, not a success.
  std::error_code ec;
  const std::string temp = TempPath(*td);
  const bool moved = fs::is_regular_file(temp, ec) && Util::IOUtils::MoveFile(temp, td->savePath) &&
                     fs::is_regular_file(td->savePath, ec) && !fs::exists(temp, ec);
  OnHttpdownloadFinished(td, moved, moved ? "" : "cannot move " + temp + " to " + td->savePath);
}

void CheckedMD5(const TaskPtr& td, const std::vector<uint8_t>& md5) {
  if (MD5::ToHex(md5, false) != ToLower(*td->md5check)) {
    td->restartClean = true;
    OnHttpdownloadFinished(td, false, "md5 mismatch");
  } else {
    MoveIntoPlace(td);
  }
}

// The digest of the temporary file: usually taken by the transfer while it wrote the
// file; a file continued from an earlier attempt is read back on the worker pool as a
// stream, its result arriving on the main thread at ThreadMgr's next delivery.
void CheckMD5(const TaskPtr& td, uint64_t attempt, const std::vector<uint8_t>& streamed) {
  if (!streamed.empty()) {
    CheckedMD5(td, streamed);
    return;
  }
  // The callback captures the shared pointer and the attempt number by value, because Release or a
  // recycled record may come between the request and the result.
  auto task = std::make_shared<Util::Thread::CalcFileMD5Task>(
      TempPath(*td), [td, attempt](const std::string& path, const std::optional<std::vector<uint8_t>>& md5) {
        if (!Current(td, attempt)) return;
        if (!md5)
          OnHttpdownloadFinished(td, false, "cannot read " + path);
        else
          CheckedMD5(td, *md5);
      });
  Util::Thread::ThreadMgr::Run(std::move(task));
}

Engine::FrameTask SendStep(TaskPtr td, uint64_t attempt, std::shared_ptr<Engine::WebRequest> request) {
  co_yield std::static_pointer_cast<Engine::CustomYieldInstruction>(request->SendWebRequest());
  if (!Current(td, attempt)) co_return;
  State& s = S();
  if (s.isDebug) Engine::Log::Warning("[abdown]downfinished:" + td->taskName + " time:" + GameTime());
  std::erase(s.downloadRequestList, request);
  // The results are copied before Dispose, since the request must not be read afterwards and the
  // steps below may already start the next attempt.
  const std::string error = request->error();
  const int64_t code = request->responseCode();
  const bool writeFailed = request->fileWriteFailed();
  const std::vector<uint8_t> md5 = request->downloadMD5();
  request->Dispose();
  if (writeFailed) {
    // A full disk: the partial file goes, so the space it took is free again.
    Engine::Log::Error("[abdown]cannot store " + td->taskName + ": " + error);
    std::error_code ec;
    fs::remove(TempPath(*td), ec);
    FailForGood(td, error);
  } else if (!error.empty()) {
    OnHttpdownloadFinished(td, false, code >= 400 ? "HttpResponeError:" + std::to_string(code) : error);
  } else if (td->md5check) {
    CheckMD5(td, attempt, md5);
  } else {
    MoveIntoPlace(td);
  }
}

void StartHttpDownload(const TaskPtr& td) {
  State& s = S();
  ++s.concurrentDownloadCnt;
  if (s.isDebug) {
    Engine::Log::Warning("[abdown]realstartdownload:" + td->taskName + " time:" + GameTime() + " url : " + td->url);
  }
  td->state = TASK_STATE::Downloading;
  td->attempt = ++s.serial;
  const std::string temp = TempPath(*td);
  std::error_code ec;
  if (td->restartClean) {
    fs::remove(temp, ec);
    td->restartClean = false;
  }
  if (td->expectedSize > 0) {
    const auto have = fs::file_size(temp, ec);
    const uint64_t need =
        static_cast<uint64_t>(td->expectedSize) - (ec ? 0 : std::min<uint64_t>(have, td->expectedSize));
    const auto free = AssetBundleDownloader::FreeSpace(td->savePath);
    if (free && *free < need) {
      Engine::Log::Error("[abdown]not enough free space for " + td->taskName + ": " + std::to_string(need) +
                         " bytes needed, " + std::to_string(*free) + " free");
      FailForGood(td, "not enough free space");
      return;
    }
  }
  auto request = Engine::WebRequest::Create(td->url);
  request->SetResumableDownloadFile(temp);
  // A stalled body fails the attempt (its bytes kept for the next) instead of holding a slot.
  request->set_stallSeconds(Assets::Source::Utility::HttpMgr::stallSeconds());
  if (td->md5check) request->SetDigestDownload(true);
  s.downloadRequestList.push_back(request);
  CoroutineMgr::StartInternal(SendStep(td, td->attempt, request));
}

void NotifyTaskState(const std::string& taskName, bool success) {
  State& s = S();
  if (s.isDebug) Engine::Log::Warning("[abdown]notifydownfinished:" + taskName + " time:" + GameTime());
  if (s.downloadTaskCB) s.downloadTaskCB(taskName, success);
}

// Walks by index and reads the size anew on each pass, because the completion callback may add
// tasks to the same list.
void CheckTask() {
  State& s = S();
  if (s.taskList.empty() || s.concurrentDownloadCnt >= s.maxConcurrentDownload) return;
  for (size_t i = 0; i < s.taskList.size();) {
    const TaskPtr td = s.taskList[i];
    if (td->state == TASK_STATE::None) {
      if (s.concurrentDownloadCnt < s.maxConcurrentDownload) StartHttpDownload(td);
      ++i;
    } else if (td->state == TASK_STATE::Success || td->state == TASK_STATE::Failed) {
      const std::string name = td->taskName;
      const bool success = td->state == TASK_STATE::Success;
      // The task leaves the list before it is reported, so the callback can queue the same name
      // again; AddDownloadTask would otherwise ignore it as a duplicate. The name and result were
      // copied because Reset clears them.
      s.taskList.erase(s.taskList.begin() + static_cast<std::ptrdiff_t>(i));
      td->Reset();
      s.cacheTaskQueue->Enqueue(TaskPtr(td));  // a full pool drops it
      NotifyTaskState(name, success);
      if (!s.bInited) return;  // the callback released the downloader
    } else {
      ++i;
    }
  }
}

// At the end of each frame, after the frame's transfers and digests were taken in, so a
// task is reported (and its slot refilled by the caller) in the frame it finished.
Engine::FrameTask CheckLoop() {
  for (;;) {
    co_yield Engine::WaitForEndOfFrame{};
    CheckTask();
  }
}

}  // namespace

void AssetBundleDownloader::Init(int32_t iMaxConcurrentDownload, DownloadTaskCB dCB, int32_t errMaxRetry) {
  State& s = S();
  if (s.bInited) return;
  s.maxConcurrentDownload = iMaxConcurrentDownload;
  s.downloadTaskCB = std::move(dCB);
  s.errorMaxRetry = errMaxRetry;
  s.concurrentDownloadCnt = 0;
  s.cacheTaskQueue = std::make_unique<BlockQueue<TaskPtr>>(20);
  s.taskList.clear();
  s.taskList.reserve(20);
  s.downloadRequestList.clear();
  s.downloadRequestList.reserve(20);
  s.bInited = true;
  s.checkTask = CoroutineMgr::StartInternal(CheckLoop());
}

void AssetBundleDownloader::AddDownloadTask(const std::string& taskName, const std::string& url,
                                            const std::string& savePath, const std::optional<std::string>& md5check,
                                            int64_t expectedSize) {
  State& s = S();
  if (!s.bInited) return;
  if (s.isDebug) {
    Engine::Log::Warning("[abdown]AddDownloadTask: " + taskName + ",time:" + GameTime() + ",url:" + url +
                         ",savepath:" + savePath + ",md5check: " + md5check.value_or(""));
  }
  if (std::any_of(s.taskList.begin(), s.taskList.end(), [&](const TaskPtr& t) { return t->taskName == taskName; }))
    return;
  TaskPtr td;
  // A pooled record went through Reset, which is why restartClean and attempt need no assignment
  // below.
  if (!s.cacheTaskQueue->Dequeue(td)) td = std::make_shared<TaskData>();
  td->taskName = taskName;
  td->url = url;
  td->savePath = savePath;
  td->md5check = md5check;
  td->expectedSize = expectedSize;
  td->state = TASK_STATE::None;
  td->retryCnt = 0;
  s.taskList.push_back(td);
  // Below the limit the fetch starts now rather than at the next per-frame step: a
  // slot freed by a report is refilled in the same frame.
  if (s.concurrentDownloadCnt < s.maxConcurrentDownload) StartHttpDownload(td);
}

// A lower limit does not stop running fetches; new ones wait until the count has dropped below it.
void AssetBundleDownloader::SetMaxConcurrrent(int32_t iMaxConcurrentDownload) {
  S().maxConcurrentDownload = iMaxConcurrentDownload;
}

void AssetBundleDownloader::Release() {
  State& s = S();
  if (!s.bInited) return;
  // Cleared before the requests are aborted, so Current already refuses whatever their coroutines
  // still deliver.
  s.bInited = false;
  for (auto& request : s.downloadRequestList) {
    request->Abort();
    request->Dispose();
  }
  s.downloadRequestList.clear();
  for (auto& td : s.taskList) td->Reset();
  s.taskList.clear();
  s.cacheTaskQueue.reset();
  s.downloadTaskCB = nullptr;
  s.concurrentDownloadCnt = 0;
  if (s.checkTask) CoroutineMgr::StopInternal(s.checkTask);
  s.checkTask = {};
}

bool AssetBundleDownloader::bInited() { return S().bInited; }
bool AssetBundleDownloader::isDebug() { return S().isDebug; }
void AssetBundleDownloader::set_isDebug(bool value) { S().isDebug = value; }
int32_t AssetBundleDownloader::concurrentDownloadCnt() { return S().concurrentDownloadCnt; }
int32_t AssetBundleDownloader::maxConcurrentDownload() { return S().maxConcurrentDownload; }
size_t AssetBundleDownloader::TaskCount() { return S().taskList.size(); }

// Climbs from the path to the nearest existing folder, since the target file and its folders may
// not exist yet: for /a/b/c.x with only /a present, /a is asked. A relative path with no existing
// folder runs out of parents and gives none.
std::optional<uint64_t> AssetBundleDownloader::FreeSpace(const std::string& path) {
  if (S().freeSpaceProbe) return S().freeSpaceProbe(path);
  std::error_code ec;
  fs::path at = fs::path(path);
  while (!at.empty() && !fs::is_directory(at, ec)) {
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  struct statvfs st {};
  if (at.empty() || ::statvfs(at.c_str(), &st) != 0) return std::nullopt;
  // Blocks open to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

void AssetBundleDownloader::SetFreeSpaceProbe(FreeSpaceProbe probe) { S().freeSpaceProbe = std::move(probe); }

}  // namespace QuonCore::Resource
