#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Http.h"
#include "HttpTask.h"
#include "engine/core/FrameTask.h"

namespace Assets::Source::Utility {

// The framework's HTTP task manager over Http: each task tries its mirror URLs in turn
// and reports once, with the first success or the failure of its last URL. With a
// time-out, an attempt that has not ended after timeout + 1 s of real time fails with
// "force timeout" (and is aborted). Downloads land in Path + ".tmp" and replace Path
// only on success. Relative paths resolve against the persistent data folder. An
// aborted or cleared task never calls back. Main thread only.
class HttpMgr {
 public:
  static HttpMgr& httpMgrInstance();

  // Each returns the request id of the task's first attempt, or -1 when no URL could
  // be started (the callback then reports the failure in the next frame).
  int32_t Get(std::vector<std::string> urlList, HttpCallback callback, int32_t timeout = -1);
  int32_t Post(std::vector<std::string> urlList, std::optional<HttpBytes> sendData, HttpCallback callback,
               int32_t timeout = -1);
  int32_t DownLoad(std::vector<std::string> urlList, HttpCallback callback, std::string path,
                   HttpProgressCallback progressCallback = nullptr, int32_t timeout = -1);
  // Starts the task's current attempt; a URL that cannot be started counts as a failed
  // attempt at once.
  int32_t ExecuteTask(const std::shared_ptr<HttpTask>& task);

  // 0..1: upload progress of a running POST or upload task, download progress of a GET
  // or download task; 0 for an unknown or finished id.
  float GetProgress(int32_t requestid) const;
  // Ends a running task silently: its request is aborted and disposed.
  void AbortTask(int32_t requestid);
  // Ends every task silently.
  void Clear();

  // Every attempt has the web layer's stall rule (WebRequest::set_stallSeconds): one
  // that moves fewer than 1 KiB in any stall interval fails as "stalled" (then the next
  // URL, then the callback), with or without a time-out. The interval is
  // DOWNLOAD_STALL_SECONDS; <= 0 turns the check off. The framework's other downloads
  // (content list, content files) take the same interval from here.
  static float stallSeconds();
  // For tests: another interval for attempts started afterwards; none restores the build's.
  static void SetStallSecondsForTests(std::optional<float> seconds);

 private:
  HttpMgr();
  void HttpAction(int32_t taskID, bool succ, const std::optional<std::string>& sMsg,
                  const std::optional<HttpBytes>& byteData);
  void StopTimeoutChecker(int32_t id);
  void ReportLater(const std::shared_ptr<HttpTask>& task, std::string message);
  static Engine::FrameTask TimeoutCheck(HttpMgr* mgr, int32_t id, float seconds);

  // Finished and aborted tasks are removed, so neither map grows with the tasks run.
  std::unordered_map<int32_t, std::shared_ptr<HttpTask>> m_Tasks;
  // The time-out check of an attempt that has one.
  std::unordered_map<int32_t, Engine::Coroutine> m_TimeoutCheckers;
  QuonCore::Network::Http::CompleteCallback m_Complete;
  uint64_t m_AttemptSerial = 0;
  uint64_t m_Generation = 0;  // advanced by Clear, so reports queued before it are dropped
};

}  // namespace Assets::Source::Utility
