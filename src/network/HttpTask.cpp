/*
 * Fills a task for one kind of request and walks its list of URLs. HttpMgr asks GetCurUrl for each
 * attempt and calls Next after a failure, until Next returns false.
 */
#include "HttpTask.h"

namespace Assets::Source::Utility {

void HttpTask::SetGet(std::vector<std::string> urls, HttpCallback callback, int32_t timeoutSeconds) {
  taskType = TASK_TYPE::TYPE_GET;
  urlList = std::move(urls);
  callBack = std::move(callback);
  timeout = timeoutSeconds;
}

void HttpTask::SetPost(std::vector<std::string> urls, std::optional<HttpBytes> sendData, HttpCallback callback,
                       int32_t timeoutSeconds) {
  taskType = TASK_TYPE::TYPE_POST;
  urlList = std::move(urls);
  SendData = std::move(sendData);
  callBack = std::move(callback);
  timeout = timeoutSeconds;
}

void HttpTask::SetDownLoad(std::vector<std::string> urls, HttpCallback callback, std::string path,
                           HttpProgressCallback progress, int32_t timeoutSeconds) {
  taskType = TASK_TYPE::TYPE_DOWNLOAD;
  urlList = std::move(urls);
  callBack = std::move(callback);
  Path = std::move(path);
  // Built from Path, because path has already been moved from.
  TempPath = Path + ".tmp";
  progressCallback = std::move(progress);
  timeout = timeoutSeconds;
}

std::string HttpTask::GetCurUrl() const {
  // tryID 1 reads urlList[0]; an empty list gives an empty text.
  if (tryID < 1 || static_cast<size_t>(tryID) > urlList.size()) return {};
  return urlList[static_cast<size_t>(tryID) - 1];
}

bool HttpTask::Next() {
  // With two URLs tryID goes from 1 to 2, then stays at 2.
  if (static_cast<size_t>(tryID) >= urlList.size()) return false;
  ++tryID;
  return true;
}

}  // namespace Assets::Source::Utility
