#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/web/WebRequest.h"

namespace QuonCore::Network {

// One GET, POST, download-to-file or upload-from-file request, followed by a frame task
// (CoroutineMgr, internal queue) that reports to `complete` exactly once, in a later
// frame, with the request's id. Headers and time-out are set on the request before the
// call. The request is disposed after the report; stopping the frame task (CoroutineMgr
// released, player quit) aborts it without a report. Main thread only.
class Http {
 public:
  using Bytes = std::vector<uint8_t>;
  using WebRequestPtr = std::shared_ptr<Engine::WebRequest>;
  // (id, success, error text or none, response bytes or none)
  using CompleteCallback = std::function<void(int32_t id, bool success, const std::optional<std::string>& error,
                                              const std::optional<Bytes>& data)>;
  using ProgressCallback = std::function<void(int32_t id, int32_t percent)>;

  // None for an empty URL. Package paths are read through IOUtils.
  static WebRequestPtr CreateRequest(const std::string& url);

  // Each returns the new request id (from 1, never reused), or -1 without starting
  // anything when the request, the callback, the body or the path is missing, the
  // request was already sent, or there is no CoroutineMgr to follow it.
  static int32_t Get(const WebRequestPtr& request, CompleteCallback complete);
  static int32_t Post(const WebRequestPtr& request, const std::optional<Bytes>& data, CompleteCallback complete);
  // The body goes straight to `path` (replaced only when the whole body arrived); a
  // success reports no data. Progress every 0.5 s of real time while running (at most
  // 99, even once every byte is in), then 100 once, right before `complete` of a
  // success (a failure ends without it).
  static int32_t Download(const WebRequestPtr& request, const std::string& path, CompleteCallback complete,
                          ProgressCallback progress);
  // POSTs the file at `path` as the raw body; progress is the upload's.
  static int32_t Upload(const WebRequestPtr& request, const std::string& path, CompleteCallback complete,
                        ProgressCallback progress);

  // The last id handed out; 0 before the first request.
  static int32_t requestId();
};

}  // namespace QuonCore::Network
