/*
 * Runs HTTP tasks against a list of candidate URLs, moving to the next one when an attempt fails.
 * Each attempt is a separate Http request with its own id, which keys both the task and its
 * timeout coroutine. Completion comes back through m_Complete into HttpAction, either from Http or
 * from the timeout coroutine. Whichever arrives first removes the task entry, so the later one
 * finds nothing and is ignored. Since Http is main-thread only, this code is too, and its maps
 * have no lock.
 */
#include "HttpMgr.h"

#include <exception>

#include "QuonSettings.h"
#include "core/CoroutineMgr.h"
#include "core/GlobalDefine.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "storage/IOUtils.h"

#if defined(__clang__)
#define QUON_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QUON_NO_COVERAGE
#endif

namespace Assets::Source::Utility {

using QuonCore::CoroutineMgr;
using QuonCore::Network::Http;
using QuonCore::Util::IOUtils;

namespace {

const char* const kForceTimeout = "force timeout";

std::optional<float> s_stallSecondsForTests;

std::string Resolve(const std::string& path) {
  // Falls back to the engine's path while GlobalDefine's is still empty.
  const std::string& root = QuonCore::GlobalDefine::persistentDataPath();
  return IOUtils::GetAbsolutePath(path, root.empty() ? Engine::Application::persistentDataPath() : root);
}

}  // namespace

HttpMgr& HttpMgr::httpMgrInstance() {
  static HttpMgr* s_httpMgrInstance = new HttpMgr();  // lives to the end of the process
  return *s_httpMgrInstance;
}

HttpMgr::HttpMgr() {
  // One callback serves every request, because the id is enough to find the task. It captures
  // `this`, so the manager must stay at one address.
  m_Complete = [this](int32_t id, bool succ, const std::optional<std::string>& error,
                      const std::optional<HttpBytes>& data) { HttpAction(id, succ, error, data); };
}

int32_t HttpMgr::Get(std::vector<std::string> urlList, HttpCallback callback, int32_t timeout) {
  auto task = std::make_shared<HttpTask>();
  task->SetGet(std::move(urlList), std::move(callback), timeout);
  return ExecuteTask(task);
}

// Without sendData, Http::Post returns -1 for each URL, so the call ends in a deferred failure
// report.
int32_t HttpMgr::Post(std::vector<std::string> urlList, std::optional<HttpBytes> sendData, HttpCallback callback,
                      int32_t timeout) {
  auto task = std::make_shared<HttpTask>();
  task->SetPost(std::move(urlList), std::move(sendData), std::move(callback), timeout);
  return ExecuteTask(task);
}

int32_t HttpMgr::DownLoad(std::vector<std::string> urlList, HttpCallback callback, std::string path,
                          HttpProgressCallback progressCallback, int32_t timeout) {
  auto task = std::make_shared<HttpTask>();
  task->SetDownLoad(std::move(urlList), std::move(callback), std::move(path), std::move(progressCallback), timeout);
  return ExecuteTask(task);
}

// Loops until an attempt starts or the URLs run out. Returns the id of the started attempt, or -1
// once a failure report has been scheduled.
int32_t HttpMgr::ExecuteTask(const std::shared_ptr<HttpTask>& task) {
  if (!task) return -1;
  for (;;) {
    const std::string url = task->GetCurUrl();
    int32_t id = -1;
    // Used when Http refuses the request without throwing; an exception replaces it with its own
    // text.
    std::string reason = "cannot start a request for \"" + url + "\"";
    try {
      auto request = Http::CreateRequest(url);
      if (request) {
        if (task->timeout > 0) request->set_timeout(task->timeout);
        request->set_stallSeconds(stallSeconds());
        for (const auto& header : task->requestHeaderList) request->SetRequestHeader(header.name, header.value);
        task->requestObject = request;
        // The serial ties the progress lambda to this attempt. Once m_Attempt is 0 or holds a
        // newer serial, late progress from this request is dropped.
        const uint64_t attempt = ++m_AttemptSerial;
        task->m_Attempt = attempt;
        // Progress of this attempt only (Http reports 100 only for a complete body).
        auto progress = [task, attempt](int32_t rid, int32_t pct) {
          if (task->m_Attempt == attempt && task->progressCallback) task->progressCallback(rid, pct);
        };
        switch (task->taskType) {
          case TASK_TYPE::TYPE_DOWNLOAD:
            // Downloads go to TempPath, and HttpAction moves the file to Path after success. An
            // empty Path leaves id at -1, which counts as a failed start.
            if (!task->Path.empty()) id = Http::Download(request, Resolve(task->TempPath), m_Complete, progress);
            break;
          case TASK_TYPE::TYPE_UPLOAD:
            if (!task->Path.empty()) id = Http::Upload(request, Resolve(task->Path), m_Complete, progress);
            break;
          case TASK_TYPE::TYPE_POST: id = Http::Post(request, task->SendData, m_Complete); break;
          case TASK_TYPE::TYPE_GET: id = Http::Get(request, m_Complete); break;
        }
      }
    } catch (const std::exception& e) {
      reason = e.what();
    }
    if (id > 0) {
      // Registering after the start is early enough, since Http reports in a later frame.
      m_Tasks[id] = task;
      // The checker waits one second longer than the request's own timeout: with 10 it fires after
      // 11 seconds, so it acts only if the request has not reported by then. A timeout of 0 or
      // less starts no checker.
      if (task->timeout > 0) {
        m_TimeoutCheckers[id] =
            CoroutineMgr::StartInternal(TimeoutCheck(this, id, static_cast<float>(task->timeout) + 1.0f));
      }
      return id;
    }
    task->m_Attempt = 0;
    task->requestObject.reset();
    Engine::Log::Error("HttpMgr: " + reason);
    if (!task->Next()) {
      ReportLater(task, reason);
      return -1;
    }
  }
}

// Defers the failure to the next frame, so the caller has its -1 before callBack runs. A Clear in
// between changes m_Generation and silences the report.
void HttpMgr::ReportLater(const std::shared_ptr<HttpTask>& task, std::string message) {
  CoroutineMgr::CallNextFrame([this, task, generation = m_Generation, message = std::move(message)] {
    if (generation == m_Generation && task->callBack) task->callBack(false, std::nullopt, message);
  });
}

QUON_NO_COVERAGE Engine::FrameTask HttpMgr::TimeoutCheck(HttpMgr* mgr, int32_t id, float seconds) {
  // Real time: a paused game (time scale 0) must not keep a request from expiring.
  co_yield Engine::WaitForSecondsRealtime{seconds};
  // Must stay the last step: HttpAction stops the checker of this id, which is this very
  // coroutine.
  mgr->m_Complete(id, false, std::string(kForceTimeout), std::nullopt);
}

float HttpMgr::stallSeconds() {
  return s_stallSecondsForTests ? *s_stallSecondsForTests : static_cast<float>(QuonSettings::DOWNLOAD_STALL_SECONDS);
}

void HttpMgr::SetStallSecondsForTests(std::optional<float> seconds) { s_stallSecondsForTests = seconds; }

void HttpMgr::StopTimeoutChecker(int32_t id) {
  auto it = m_TimeoutCheckers.find(id);
  if (it == m_TimeoutCheckers.end()) return;
  // Copied first, because erasing invalidates the iterator.
  const Engine::Coroutine checker = it->second;
  m_TimeoutCheckers.erase(it);
  CoroutineMgr::StopInternal(checker);
}

void HttpMgr::HttpAction(int32_t taskID, bool succ, const std::optional<std::string>& sMsg,
                         const std::optional<HttpBytes>& byteData) {
  auto it = m_Tasks.find(taskID);
  if (it == m_Tasks.end() || !it->second) return;  // finished, expired or aborted before
  const std::shared_ptr<HttpTask> task = it->second;
  // Removed before any callback or retry, so a callback that starts or aborts requests sees a
  // consistent map.
  m_Tasks.erase(it);
  StopTimeoutChecker(taskID);
  task->m_Attempt = 0;
  // An expired attempt is still running; its result would be ignored, and a download
  // must not keep writing while the next mirror is tried.
  if (auto request = std::exchange(task->requestObject, nullptr); request && !request->isDone()) {
    request->Abort();
    request->Dispose();
  }

  std::optional<std::string> message = sMsg;
  if (succ && task->taskType == TASK_TYPE::TYPE_DOWNLOAD) {
    // A rename: the old file stays whole until the new one replaces it.
    const std::string path = Resolve(task->Path);
    const std::string temp = Resolve(task->TempPath);
    // A failed move counts as a failed attempt, so the next URL is tried.
    if (!IOUtils::MoveFile(temp, path)) {
      IOUtils::Delete(temp);
      succ = false;
      message = "cannot move " + temp + " to " + path;
    }
  }
  if (succ) {
    if (task->callBack) task->callBack(true, byteData, message);
    return;
  }
  if (task->Next()) {
    // If none of the remaining URLs can start, ExecuteTask schedules the failure report itself;
    // calling callBack here as well would report twice.
    ExecuteTask(task);
    return;
  }
  if (task->callBack) task->callBack(false, byteData, message);
}

// Returns the transfer's fraction, or 0 for an id that is unknown, finished or aborted. POST and
// upload tasks measure the bytes sent, the others the bytes received.
float HttpMgr::GetProgress(int32_t requestid) const {
  auto it = m_Tasks.find(requestid);
  if (it == m_Tasks.end() || !it->second || !it->second->requestObject) return 0;
  const HttpTask& task = *it->second;
  const bool upload = task.taskType == TASK_TYPE::TYPE_POST || task.taskType == TASK_TYPE::TYPE_UPLOAD;
  return upload ? task.requestObject->uploadProgress() : task.requestObject->downloadProgress();
}

// Ends the attempt without running callBack. The entry goes first, so a report that still arrives
// finds no task.
void HttpMgr::AbortTask(int32_t requestid) {
  auto it = m_Tasks.find(requestid);
  if (it == m_Tasks.end() || !it->second) return;
  const std::shared_ptr<HttpTask> task = it->second;
  m_Tasks.erase(it);
  task->m_Attempt = 0;
  if (auto request = std::exchange(task->requestObject, nullptr)) {
    request->Abort();
    request->Dispose();
  }
  StopTimeoutChecker(requestid);
}

// Drops all tasks without running their callbacks, including failure reports already waiting for
// the next frame.
void HttpMgr::Clear() {
  ++m_Generation;
  // Moved to a local, so the member map is already empty while the requests are aborted.
  auto tasks = std::move(m_Tasks);
  m_Tasks.clear();
  for (auto& [id, task] : tasks) {
    if (!task) continue;
    task->m_Attempt = 0;
    if (auto request = std::exchange(task->requestObject, nullptr)) {
      request->Abort();
      request->Dispose();
    }
  }
  auto checkers = std::move(m_TimeoutCheckers);
  m_TimeoutCheckers.clear();
  for (auto& [id, checker] : checkers) CoroutineMgr::StopInternal(checker);
}

}  // namespace Assets::Source::Utility
