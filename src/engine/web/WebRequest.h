#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WebTransport.h"
#include "engine/core/FrameTask.h"

namespace Engine {

class WebRequest;
class WebRequestManager;

// What SendWebRequest returns: a frame task yields it to wait until the request is
// done (checked once per frame).
class WebRequestAsyncOperation : public CustomYieldInstruction {
 public:
  explicit WebRequestAsyncOperation(std::weak_ptr<WebRequest> request) : request_(std::move(request)) {}
  bool keepWaiting() override;
  bool isDone() const;
  // The request's download progress; 1 once done.
  float progress() const;
  std::shared_ptr<WebRequest> webRequest() const { return request_.lock(); }

 private:
  std::weak_ptr<WebRequest> request_;
};

// One HTTP(S) or file:// request. Configure it, then SendWebRequest; the transfer runs
// in the background and the request's state changes only when the player polls the web
// layer at the start of a frame, so within a frame it reads the same. Package paths
// (below Application::packageContentPath()) are read through the installed package
// reader instead. HTTPS verifies certificates. Main thread only.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  using Bytes = std::vector<uint8_t>;
  // Reads a whole package file by its path; none when it cannot. Called on a worker
  // thread, so it must be thread-safe.
  using PackageReader = std::optional<Bytes> (*)(const std::string& path);

  static std::shared_ptr<WebRequest> Create(std::string url, std::string method = "GET");
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Installed by the framework (the engine cannot see the plugin); nullptr removes it,
  // and package paths then fail as missing. Any thread.
  static void SetPackageReader(PackageReader reader);
  static PackageReader packageReader();

  // Setters throw std::logic_error once the request was sent.
  const std::string& url() const { return transfer_->url; }
  void set_url(std::string url);
  const std::string& method() const { return transfer_->method; }
  void set_method(std::string method);
  // Seconds the whole request may take; 0 (the default) for no limit.
  int timeout() const { return transfer_->timeoutSeconds; }
  void set_timeout(int seconds);
  // The stall rule: a request that moves fewer than kStallMinBytes (body bytes received
  // plus sent) in any `seconds` of real time fails with "stalled: N bytes in S s", so a
  // dead or trickling server cannot hold it for ever while a slow but moving one still
  // finishes. Checked at the web layer's per-frame poll; 0 (the default) turns it off.
  static constexpr uint64_t kStallMinBytes = 1024;
  double stallSeconds() const { return transfer_->stallSeconds; }
  void set_stallSeconds(double seconds);
  // Replaces an earlier value of the same name (names compare without case).
  void SetRequestHeader(const std::string& name, const std::string& value);
  std::optional<std::string> GetRequestHeader(const std::string& name) const;
  // Raw request body from bytes, or from a file read while sending.
  void SetUploadData(Bytes data);
  void SetUploadFile(std::string path);
  // Streams the response body to `path` instead of memory. The file is written next to
  // it under a temporary name and moved over `path` only when the whole body arrived,
  // so a failed request leaves an existing file as it was. Missing folders are created.
  void SetDownloadFile(std::string path);
  // Streams the response body into `path` itself and keeps what arrived when the
  // request fails. When `path` already holds part of the body, the request asks for the
  // rest ("Range: bytes=N-") and appends it if the server answers with exactly that
  // (206 from byte N); any other answer is written from the start, and an answer of 416
  // empties the file so the next request starts over.
  void SetResumableDownloadFile(std::string path);
  const std::string& downloadFile() const { return transfer_->downloadFile; }
  // File downloads: also computes the MD5 of the file's bytes while the body is written
  // (off the main thread; most of a large body on the worker pool), so a caller that
  // verifies the file need not read it again. The request is done once the digest is.
  void SetDigestDownload(bool digest);

  // Starts the transfer; a second call returns the same operation. Without a running
  // player the request ends at once with an error.
  std::shared_ptr<WebRequestAsyncOperation> SendWebRequest();

  bool isSent() const { return sent_; }
  bool isDone() const { return done_; }
  // Empty while running and on success; else what went wrong, e.g. a transport error,
  // "HTTP/1.1 404 Not Found" for an HTTP error status, or "Request aborted".
  const std::string& error() const { return error_; }
  // The HTTP status of the last response; 0 before one arrives and for file and
  // package reads.
  int64_t responseCode() const { return responseCode_; }
  // Resumable downloads, once done: bytes of the earlier partial file that were kept.
  int64_t resumedFrom() const { return resumedFrom_; }
  // Once done: the body could not be stored (a full disk, say).
  bool fileWriteFailed() const { return fileWriteFailed_; }
  // Once done successfully with SetDigestDownload: the MD5 of the stored file. Empty
  // otherwise, and for a resumed download that kept bytes of an earlier one (resumedFrom()
  // above 0), whose kept prefix this request never saw.
  const Bytes& downloadMD5() const { return downloadMD5_; }
  // 0..1; 1 once done successfully. 0 while the size is unknown.
  float downloadProgress() const;
  float uploadProgress() const;
  uint64_t downloadedBytes() const;
  uint64_t uploadedBytes() const;
  // The response body (memory requests), complete once done.
  const Bytes& data() const { return data_; }
  // Moves the body out, leaving it empty.
  Bytes TakeData() { return std::exchange(data_, Bytes()); }
  std::string text() const;

  // Stops a running request: it is done at once with the error "Request aborted" and
  // its partial output is dropped. No effect on a request that is done.
  void Abort();
  // Aborts if needed and frees the body; the request stays answerable.
  void Dispose();
  bool disposed() const { return disposed_; }

 private:
  friend class WebRequestManager;
  WebRequest() = default;
  void RequireUnsent(const char* operation) const;
  // Called by the manager on the main thread.
  void Complete(WebTransfer& transfer);
  // The stall rule ended the request: the transfer is stopped, as by Abort.
  void Stalled(std::string error);
  void Fail(std::string error);

  std::shared_ptr<WebTransfer> transfer_;
  std::weak_ptr<WebRequestManager> manager_;
  std::shared_ptr<WebRequestAsyncOperation> operation_;
  Bytes data_;
  std::string error_;
  int64_t responseCode_ = 0;
  int64_t resumedFrom_ = 0;
  bool fileWriteFailed_ = false;
  Bytes downloadMD5_;
  bool sent_ = false;
  bool done_ = false;
  bool disposed_ = false;
};

}  // namespace Engine
