#include "Http.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "core/CoroutineMgr.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "storage/IOUtils.h"

// Clang 14 cannot emit coverage tables for coroutines, so fuzz builds leave them out.
#if defined(__clang__)
#define QUON_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QUON_NO_COVERAGE
#endif

namespace QuonCore::Network {
namespace {

int32_t s_requestId = 0;

constexpr float kProgressInterval = 0.5f;

std::optional<Http::Bytes> ReadPackageFile(const std::string& path) { return Util::IOUtils::GetBinaryAsset(path); }

// Disposes the request when the follow-up ends in any way, aborting it if it still runs.
struct RequestGuard {
  Http::WebRequestPtr request;
  ~RequestGuard() { request->Dispose(); }
};

void Report(const Http::CompleteCallback& complete, int32_t id, Engine::WebRequest& request, bool withData) {
  if (request.error().empty()) {
    complete(id, true, std::nullopt, withData ? std::optional<Http::Bytes>(request.TakeData()) : std::nullopt);
  } else {
    complete(id, false, request.error(), std::nullopt);
  }
}

QUON_NO_COVERAGE Engine::FrameTask FollowToMemory(int32_t id, Http::WebRequestPtr request,
                                                  Http::CompleteCallback complete) {
  RequestGuard guard{request};
  co_yield request->SendWebRequest();
  Report(complete, id, *request, true);
}

// Reports progress now, then every interval of real time; the wait also ends as soon as
// the request is done, so completion is reported in the frame it is noticed.
QUON_NO_COVERAGE Engine::FrameTask FollowWithProgress(int32_t id, Http::WebRequestPtr request,
                                                      Http::CompleteCallback complete, Http::ProgressCallback progress,
                                                      bool upload) {
  RequestGuard guard{request};
  request->SendWebRequest();
  // A request that failed while being sent is reported in the next frame, like any other.
  for (bool first = true;; first = false) {
    if (!first && request->isDone()) {
      // 100 means the body is complete: a failed request never reports it.
      if (progress && request->error().empty()) progress(id, 100);
      Report(complete, id, *request, upload);
      co_return;
    }
    if (progress) {
      // Every byte may be in while the request is not yet done; 100 is reported once,
      // when it is.
      const float p = upload ? request->uploadProgress() : request->downloadProgress();
      progress(id, std::min(static_cast<int32_t>(p * 100), 99));
    }
    const double until = Engine::Time::realtimeSinceStartup() + kProgressInterval;
    co_yield Engine::WaitUntil{
        [r = request.get(), until] { return r->isDone() || Engine::Time::realtimeSinceStartup() >= until; }};
  }
}

// Common checks; the id on success, -1 otherwise.
int32_t Begin(const Http::WebRequestPtr& request, const Http::CompleteCallback& complete, const char* what) {
  if (!request || !complete) return -1;
  if (request->isSent()) {
    Engine::Log::Error(std::string("Http.") + what + ": the request was already sent");
    return -1;
  }
  if (!CoroutineMgr::instance()) {
    Engine::Log::Error(std::string("Http.") + what + ": CoroutineMgr is not running");
    return -1;
  }
  if (s_requestId == INT32_MAX) s_requestId = 0;
  return ++s_requestId;
}

}  // namespace

Http::WebRequestPtr Http::CreateRequest(const std::string& url) {
  if (url.empty()) return nullptr;
  if (!Engine::WebRequest::packageReader()) Engine::WebRequest::SetPackageReader(&ReadPackageFile);
  return Engine::WebRequest::Create(url);
}

int32_t Http::Get(const WebRequestPtr& request, CompleteCallback complete) {
  const int32_t id = Begin(request, complete, "Get");
  if (id < 0) return -1;
  request->set_method("GET");
  CoroutineMgr::StartInternal(FollowToMemory(id, request, std::move(complete)));
  return id;
}

int32_t Http::Post(const WebRequestPtr& request, const std::optional<Bytes>& data, CompleteCallback complete) {
  if (!data) return -1;
  const int32_t id = Begin(request, complete, "Post");
  if (id < 0) return -1;
  request->set_method("POST");
  request->SetUploadData(*data);
  CoroutineMgr::StartInternal(FollowToMemory(id, request, std::move(complete)));
  return id;
}

int32_t Http::Download(const WebRequestPtr& request, const std::string& path, CompleteCallback complete,
                       ProgressCallback progress) {
  if (path.empty()) return -1;
  const int32_t id = Begin(request, complete, "Download");
  if (id < 0) return -1;
  request->set_method("GET");
  request->SetDownloadFile(path);
  CoroutineMgr::StartInternal(FollowWithProgress(id, request, std::move(complete), std::move(progress), false));
  return id;
}

int32_t Http::Upload(const WebRequestPtr& request, const std::string& path, CompleteCallback complete,
                     ProgressCallback progress) {
  if (path.empty()) return -1;
  const int32_t id = Begin(request, complete, "Upload");
  if (id < 0) return -1;
  request->set_method("POST");
  request->SetUploadFile(path);
  CoroutineMgr::StartInternal(FollowWithProgress(id, request, std::move(complete), std::move(progress), true));
  return id;
}

int32_t Http::requestId() { return s_requestId; }

}  // namespace QuonCore::Network
