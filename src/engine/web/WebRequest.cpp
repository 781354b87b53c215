/*
 * Holds one request's settings and outcome and leaves the transfer itself to the manager. Setters
 * write into a WebTransfer shared with the background side and are refused once SendWebRequest has
 * set sent_. From then on progress is read from the transfer's atomic counters, while error,
 * status and body are filled in only when the request ends. It ends once, through Complete with
 * the transfer's results or through Fail with a message, and done_ guards both.
 */
#include "WebRequest.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "WebRequestManager.h"
#include "engine/core/PlayerContext.h"

namespace Engine {
namespace {

std::atomic<WebRequest::PackageReader> g_packageReader{nullptr};

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A total of 0 or less means no known size and gives 0. 300 of 1200 bytes gives 0.25, and a count
// above the total is clamped to 1.
float Ratio(int64_t now, int64_t total) {
  if (total <= 0) return 0;
  return static_cast<float>(std::clamp(static_cast<double>(now) / static_cast<double>(total), 0.0, 1.0));
}

}  // namespace

// --- operation -----------------------------------------------------------------------

bool WebRequestAsyncOperation::keepWaiting() { return !isDone(); }

// A request that no longer exists counts as done, so a task waiting on the operation is not left
// waiting for ever.
bool WebRequestAsyncOperation::isDone() const {
  auto request = request_.lock();
  return !request || request->isDone();
}

float WebRequestAsyncOperation::progress() const {
  auto request = request_.lock();
  return !request || request->isDone() ? 1.0f : request->downloadProgress();
}

// --- request -------------------------------------------------------------------------

std::shared_ptr<WebRequest> WebRequest::Create(std::string url, std::string method) {
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<WebRequest> request(new WebRequest());
  request->transfer_ = std::make_shared<WebTransfer>();
  request->transfer_->url = std::move(url);
  request->transfer_->method = std::move(method);
  return request;
}

// The operation and the manager's running entry hold only weak pointers, so dropping the last
// shared pointer to a running request brings it here and cancels the transfer. The manager may
// already be gone.
WebRequest::~WebRequest() {
  if (sent_ && !done_) {
    if (auto manager = manager_.lock()) manager->Cancel(transfer_);
  }
}

void WebRequest::SetPackageReader(PackageReader reader) { g_packageReader.store(reader); }
WebRequest::PackageReader WebRequest::packageReader() { return g_packageReader.load(); }

// After sending, another thread may be reading the transfer's plain fields without a lock, so they
// must not change any more.
void WebRequest::RequireUnsent(const char* operation) const {
  if (sent_) throw std::logic_error(std::string("WebRequest::") + operation + ": the request was already sent");
}

void WebRequest::set_url(std::string url) {
  RequireUnsent("set_url");
  transfer_->url = std::move(url);
}

void WebRequest::set_method(std::string method) {
  RequireUnsent("set_method");
  transfer_->method = std::move(method);
}

void WebRequest::set_timeout(int seconds) {
  RequireUnsent("set_timeout");
  transfer_->timeoutSeconds = std::max(0, seconds);
}

void WebRequest::set_stallSeconds(double seconds) {
  RequireUnsent("set_stallSeconds");
  // Written as a comparison so that NaN, like a negative value, turns the rule off.
  transfer_->stallSeconds = seconds > 0 ? seconds : 0;
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  RequireUnsent("SetRequestHeader");
  if (name.empty()) throw std::invalid_argument("WebRequest::SetRequestHeader: name is empty");
  // A line break would end the header line and start another, and a colon in the name would end
  // the name early. A colon in the value is allowed.
  if (name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument("WebRequest::SetRequestHeader: name or value holds a line break or colon");
  for (auto& [n, v] : transfer_->headers) {
    if (EqualsNoCase(n, name)) {
      v = value;
      return;
    }
  }
  transfer_->headers.emplace_back(name, value);
}

std::optional<std::string> WebRequest::GetRequestHeader(const std::string& name) const {
  for (const auto& [n, v] : transfer_->headers) {
    if (EqualsNoCase(n, name)) return v;
  }
  return std::nullopt;
}

void WebRequest::SetUploadData(Bytes data) {
  RequireUnsent("SetUploadData");
  transfer_->uploadData = std::move(data);
  // Tells an empty body from no body at all. Bytes and file exclude each other, so each of the two
  // setters clears what the other one set.
  transfer_->hasUploadData = true;
  transfer_->uploadFile.clear();
}

void WebRequest::SetUploadFile(std::string path) {
  RequireUnsent("SetUploadFile");
  transfer_->uploadFile = std::move(path);
  transfer_->uploadData.clear();
  transfer_->hasUploadData = false;
}

void WebRequest::SetDownloadFile(std::string path) {
  RequireUnsent("SetDownloadFile");
  transfer_->downloadFile = std::move(path);
  transfer_->resumeDownload = false;
}

void WebRequest::SetResumableDownloadFile(std::string path) {
  RequireUnsent("SetResumableDownloadFile");
  transfer_->downloadFile = std::move(path);
  // An empty path goes back to keeping the body in memory, so there is nothing to resume.
  transfer_->resumeDownload = !transfer_->downloadFile.empty();
}

void WebRequest::SetDigestDownload(bool digest) {
  RequireUnsent("SetDigestDownload");
  transfer_->digestBody = digest;
}

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
  if (operation_) return operation_;
  // Made before the checks below, so the caller gets an operation even when the request fails at
  // once; that operation is already done. weak_from_this works because Create puts each request
  // into a shared_ptr.
  operation_ = std::make_shared<WebRequestAsyncOperation>(weak_from_this());
  sent_ = true;
  if (disposed_) {
    Fail("The request was disposed");
    return operation_;
  }
  // Known before the transfer starts, so upload progress never jumps ahead of it.
  if (transfer_->hasUploadData) {
    transfer_->uploadTotal.store(static_cast<int64_t>(transfer_->uploadData.size()));
  } else if (!transfer_->uploadFile.empty()) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(transfer_->uploadFile, ec);
    if (!ec) transfer_->uploadTotal.store(static_cast<int64_t>(size));
  }
  WebRequestManager* manager = WebRequestManager::Current();
  PlayerContext* player = PlayerContext::Current();
  if (!manager || !player || player->quitting()) {
    Fail("No running player to send the request");
    return operation_;
  }
  if (transfer_->url.empty()) {
    Fail("The URL is empty");
    return operation_;
  }
  // Set before Send, so that Abort, Stalled and the destructor can reach the manager as soon as
  // the transfer runs.
  manager_ = manager->weak_from_this();
  manager->Send(shared_from_this());
  return operation_;
}

float WebRequest::downloadProgress() const {
  // Success reads as 1 even when the size was never known. After a failure the ratio stays where
  // it stopped, such as 0.25 for 300 of 1200 bytes.
  if (done_) return error_.empty() ? 1.0f : Ratio(transfer_->downloaded, transfer_->downloadTotal);
  return Ratio(transfer_->downloaded.load(std::memory_order_relaxed),
               transfer_->downloadTotal.load(std::memory_order_relaxed));
}

float WebRequest::uploadProgress() const {
  if (done_ && error_.empty()) return 1.0f;
  // Nothing to upload: complete as soon as the request went out.
  if (!transfer_->hasUploadData && transfer_->uploadFile.empty()) return sent_ ? 1.0f : 0.0f;
  const int64_t total = transfer_->uploadTotal.load(std::memory_order_relaxed);
  // The total is 0 for an empty body or a file whose size could not be read. Ratio would give 0
  // for these even after sending.
  if (total == 0) return sent_ ? 1.0f : 0.0f;
  return Ratio(transfer_->uploaded.load(std::memory_order_relaxed), total);
}

uint64_t WebRequest::downloadedBytes() const {
  return static_cast<uint64_t>(transfer_->downloaded.load(std::memory_order_relaxed));
}

uint64_t WebRequest::uploadedBytes() const {
  // Clamped before the cast, as a negative count would turn into a huge unsigned number.
  return static_cast<uint64_t>(std::max<int64_t>(0, transfer_->uploaded.load(std::memory_order_relaxed)));
}

std::string WebRequest::text() const { return std::string(data_.begin(), data_.end()); }

void WebRequest::Complete(WebTransfer& transfer) {
  if (done_) return;
  done_ = true;
  // Moved first because the lines below test error_: a failed request gets neither digest nor
  // body, while the status, the resumed offset and the write failure mark are copied either way.
  error_ = std::move(transfer.error);
  responseCode_ = transfer.responseCode;
  resumedFrom_ = transfer.resumedFrom;
  fileWriteFailed_ = transfer.fileWriteFailed;
  if (error_.empty()) downloadMD5_ = std::move(transfer.bodyMD5);
  if (error_.empty() && !disposed_) data_ = std::move(transfer.body);
  // Frees a body that was not taken over, since the transfer lives on as long as this request
  // does.
  transfer.body = Bytes();
}

void WebRequest::Fail(std::string error) {
  if (done_) return;
  done_ = true;
  error_ = std::move(error);
  data_.clear();
}

void WebRequest::Stalled(std::string error) {
  if (!sent_ || done_) return;
  // Cancel removes the running entry, so a result that arrives later finds no request. Fail then
  // ends this one within the same call.
  if (auto manager = manager_.lock()) manager->Cancel(transfer_);
  Fail(std::move(error));
}

void WebRequest::Abort() {
  if (!sent_ || done_) return;
  if (auto manager = manager_.lock()) manager->Cancel(transfer_);
  Fail("Request aborted");
}

void WebRequest::Dispose() {
  if (disposed_) return;
  // Does nothing on an unsent request; disposed_ then makes a later SendWebRequest fail at once.
  Abort();
  disposed_ = true;
  // Assigning an empty vector releases the memory, which clear() would keep as capacity.
  data_ = Bytes();
}

}  // namespace Engine
