#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/web/WebRequest.h"

namespace Assets::Source::Utility {

enum class TASK_TYPE : int32_t { TYPE_GET = 0, TYPE_POST = 1, TYPE_DOWNLOAD = 2, TYPE_UPLOAD = 3 };

struct RequestHeader {
  std::string name;
  std::string value;
};

using HttpBytes = std::vector<uint8_t>;
// The task's one report: (success, response bytes or none, error text or none).
using HttpCallback =
    std::function<void(bool succ, const std::optional<HttpBytes>& dateBytes, const std::optional<std::string>& sMsg)>;
using HttpProgressCallback = std::function<void(int32_t id, int32_t percent)>;

// One HTTP task of HttpMgr: mirror URLs tried in order, a per-attempt time-out, headers
// sent with every attempt. Main thread only.
class HttpTask {
 public:
  TASK_TYPE taskType = TASK_TYPE::TYPE_GET;
  std::vector<std::string> urlList;
  HttpCallback callBack;
  HttpProgressCallback progressCallback;
  std::shared_ptr<Engine::WebRequest> requestObject;  // the running attempt's request
  std::string Path;                                   // final file of a download
  std::string TempPath;                               // Path + ".tmp"
  int32_t tryID = 1;                                  // 1-based index into urlList
  int32_t timeout = -1;                               // seconds per attempt; <= 0 for none
  std::optional<HttpBytes> SendData;
  std::vector<RequestHeader> requestHeaderList;

  void SetGet(std::vector<std::string> urls, HttpCallback callback, int32_t timeoutSeconds);
  void SetPost(std::vector<std::string> urls, std::optional<HttpBytes> sendData, HttpCallback callback,
               int32_t timeoutSeconds);
  void SetDownLoad(std::vector<std::string> urls, HttpCallback callback, std::string path,
                   HttpProgressCallback progress, int32_t timeoutSeconds);

  // The URL at position tryID; "" when there is none.
  std::string GetCurUrl() const;
  // Moves to the next URL; false when none is left (tryID then stays).
  bool Next();

 private:
  friend class HttpMgr;
  uint64_t m_Attempt = 0;  // serial of the attempt whose reports still count; 0 for none
};

}  // namespace Assets::Source::Utility
