#include "CurlWebTransport.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "TrustedCertificates.h"
#include "WebFileSink.h"
#include "engine/core/WorkerPool.h"

namespace Engine {
namespace {

// Large reads keep loopback and LAN downloads from being bound by callback overhead.
constexpr long kBufferSize = 512 * 1024;
// A body is reserved up front from its declared length, but a hostile length cannot
// make it reserve more than this.
constexpr int64_t kMaxReserve = 64 << 20;
constexpr int kIdleWaitMs = 1000;
// Body bytes a transfer takes in at least before it pauses for new work.
constexpr size_t kYieldAfter = 256 * 1024;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

// One running transfer; lives on the transport thread only.
struct Easy {
  std::shared_ptr<WebTransfer> transfer;
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::unique_ptr<WebFileSink> sink;
  int uploadFd = -1;
  std::string statusLine;
  std::string contentRange;  // of the last response
  std::string failure;       // our own reason; wins over libcurl's text
  bool reserved = false;
  int64_t resumeOffset = 0;  // bytes of the partial file a resumed transfer asked to continue
  bool bodyStarted = false;
  // Set while the main thread waits for the transport thread to take new work: the
  // transfer then pauses at its next piece of body, so that one fast body cannot keep
  // libcurl reading it for long and hold back the start of the next request. It first
  // takes kYieldAfter bytes since it last resumed, so that frequent new work cannot
  // starve it.
  const std::atomic<bool>* yield = nullptr;
  bool paused = false;
  size_t sinceResumed = 0;

  Easy() = default;
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  ~Easy() {
    if (handle) curl_easy_cleanup(handle);
    if (headers) curl_slist_free_all(headers);
    if (uploadFd >= 0) ::close(uploadFd);
  }
};

// The first byte of "bytes FIRST-LAST/TOTAL"; -1 when it does not read so.
int64_t RangeStart(std::string_view value) {
  if (!value.starts_with("bytes ")) return -1;
  value.remove_prefix(6);
  int64_t start = 0;
  size_t i = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    if (start > (INT64_MAX - 9) / 10) return -1;
    start = start * 10 + (value[i] - '0');
  }
  return i > 0 && i < value.size() && value[i] == '-' ? start : -1;
}

// Decides where the body goes once the answer's headers are known: a resumed file
// continues only when the server sent exactly the rest, anything else starts it over.
bool StartBody(Easy& e) {
  e.bodyStarted = true;
  WebTransfer& t = *e.transfer;
  if (!t.resumeDownload) return true;
  long status = 0;
  curl_easy_getinfo(e.handle, CURLINFO_RESPONSE_CODE, &status);
  int64_t offset = 0;
  if (status == 206 && e.resumeOffset > 0) {
    if (RangeStart(e.contentRange) != e.resumeOffset) {
      e.failure = "The range answer \"" + e.contentRange + "\" does not continue the partial file of " +
                  std::to_string(e.resumeOffset) + " bytes";
      e.sink->Begin(0);  // the next transfer starts over
      return false;
    }
    offset = e.resumeOffset;
  }
  if (!e.sink->Begin(offset)) {
    e.failure = e.sink->error();
    return false;
  }
  t.resumedFrom = offset;
  return true;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* e = static_cast<Easy*>(user);
  WebTransfer& t = *e->transfer;
  const size_t n = size * count;
  if (t.cancelled.load(std::memory_order_relaxed)) return CURL_WRITEFUNC_ERROR;
  if (e->yield && e->sinceResumed >= kYieldAfter && e->yield->load(std::memory_order_relaxed)) {
    e->paused = true;  // libcurl keeps the piece and hands it over again when resumed
    e->sinceResumed = 0;
    return CURL_WRITEFUNC_PAUSE;
  }
  e->sinceResumed += n;
  if (e->sink && !e->bodyStarted && !StartBody(*e)) return CURL_WRITEFUNC_ERROR;
  if (e->sink) {
    if (!e->sink->Write(data, n)) {
      e->failure = e->sink->error();
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    if (!e->reserved) {
      e->reserved = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(e->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        t.body.reserve(static_cast<size_t>(std::min<int64_t>(length, kMaxReserve)));
    }
    t.body.insert(t.body.end(), data, data + n);
  }
  t.downloaded.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* e = static_cast<Easy*>(user);
  const std::string_view line(data, size * count);
  // Redirects bring several responses; the last status line is the one that counts.
  if (line.starts_with("HTTP/")) {
    e->statusLine = std::string(TrimLineEnd(line));
    e->contentRange.clear();
  } else if (constexpr std::string_view kRange = "content-range:";
             line.size() > kRange.size() && EqualsNoCase(line.substr(0, kRange.size()), kRange)) {
    std::string_view value = TrimLineEnd(line.substr(kRange.size()));
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    e->contentRange = std::string(value);
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* e = static_cast<Easy*>(user);
  WebTransfer& t = *e->transfer;
  if (dltotal > 0) t.downloadTotal.store(dltotal, std::memory_order_relaxed);
  if (ultotal > 0) t.uploadTotal.store(ultotal, std::memory_order_relaxed);
  t.uploaded.store(ulnow, std::memory_order_relaxed);
  return t.cancelled.load(std::memory_order_relaxed) ? 1 : 0;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* e = static_cast<Easy*>(user);
  if (e->transfer->cancelled.load(std::memory_order_relaxed)) return CURL_READFUNC_ABORT;
  for (;;) {
    const ssize_t n = ::read(e->uploadFd, buffer, size * count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    e->failure = "Cannot read " + e->transfer->uploadFile + ": " + std::strerror(errno);
    return CURL_READFUNC_ABORT;
  }
}

int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* e = static_cast<Easy*>(user);
  return ::lseek(e->uploadFd, static_cast<off_t>(offset), origin) < 0 ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
}

CURLcode OnSslContext(CURL*, void* sslContext, void*) {
  TrustedCertificates::AddTo(sslContext);
  return CURLE_OK;
}

// Configures the handle; false (with e.failure set) when the request cannot start.
bool Configure(Easy& e) {
  WebTransfer& t = *e.transfer;
  CURL* h = e.handle;
  curl_easy_setopt(h, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(h, CURLOPT_PRIVATE, &e);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, e.errbuf);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // A server must not be able to redirect a request onto the local disk.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 32L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!TrustedCertificates::empty()) {
    // The system's store plus our own, per connection: not the store libcurl shares
    // between handles, which would keep them past a change.
    curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
  }
  curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  // Error statuses end the transfer without a body, so nothing of an error page lands
  // in a file or is taken for content.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &e);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &e);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &e);
  if (t.timeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(t.timeoutSeconds) * 1000L);

  const bool hasBody = !t.uploadFile.empty() || t.hasUploadData;
  if (!t.downloadFile.empty()) {
    using Mode = WebFileSink::Mode;
    e.sink = std::make_unique<WebFileSink>(t.downloadFile, t.resumeDownload ? Mode::Resume : Mode::Replace);
    if (t.digestBody) e.sink->EnableDigest(&WorkerPool::Shared());
    e.resumeOffset = e.sink->ExistingSize();
    if (e.resumeOffset > 0) {
      const std::string range = "Range: bytes=" + std::to_string(e.resumeOffset) + "-";
      e.headers = curl_slist_append(e.headers, range.c_str());
    }
  }
  bool hasExpect = false;
  bool hasType = false;
  for (const auto& [name, value] : t.headers) {
    if (EqualsNoCase(name, "Expect")) hasExpect = true;
    if (EqualsNoCase(name, "Content-Type")) hasType = true;
    // "Name;" is how libcurl sends a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    e.headers = curl_slist_append(e.headers, line.c_str());
  }
  // No "100-continue" round trip before larger bodies.
  if (!hasExpect) e.headers = curl_slist_append(e.headers, "Expect:");
  // A raw body is bytes unless the caller says otherwise (libcurl would call it a form).
  if (hasBody && !hasType) e.headers = curl_slist_append(e.headers, "Content-Type: application/octet-stream");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, e.headers);

  if (!t.uploadFile.empty()) {
    e.uploadFd = ::open(t.uploadFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (e.uploadFd < 0 || ::fstat(e.uploadFd, &st) != 0) {
      e.failure = "Cannot open " + t.uploadFile + ": " + std::strerror(errno);
      return false;
    }
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &OnRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &e);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &OnSeek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &e);
    t.uploadTotal.store(st.st_size, std::memory_order_relaxed);
  } else if (t.hasUploadData) {
    static const char kEmpty[] = "";
    const char* body = t.uploadData.empty() ? kEmpty : reinterpret_cast<const char*>(t.uploadData.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.uploadData.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body);
    t.uploadTotal.store(static_cast<int64_t>(t.uploadData.size()), std::memory_order_relaxed);
  }

  if (EqualsNoCase(t.method, "GET") && !hasBody) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (EqualsNoCase(t.method, "HEAD")) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (EqualsNoCase(t.method, "POST")) {
    if (!hasBody) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    }
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }

  return true;
}

// Ended transfers until the main thread takes them. Shared with the digests that finish
// on the worker pool after their transfer (and possibly after the transport) ended.
struct Outbox {
  std::mutex mutex;
  std::vector<std::shared_ptr<WebTransfer>> finished;
  void Publish(const std::shared_ptr<WebTransfer>& transfer) {
    std::lock_guard lock(mutex);
    finished.push_back(transfer);
  }
};

}  // namespace

struct CurlWebTransport::Impl {
  CURLM* multi = nullptr;
  std::thread thread;
  std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();

  std::mutex mutex;  // guards the three fields below
  std::vector<std::shared_ptr<WebTransfer>> toStart;
  std::vector<std::shared_ptr<WebTransfer>> toCancel;
  bool stopping = false;
  std::atomic<bool> pending{false};  // one of them has something for the transport thread

  // Transport thread only.
  std::unordered_map<WebTransfer*, std::unique_ptr<Easy>> active;

  void Loop();
  void Begin(const std::shared_ptr<WebTransfer>& transfer);
  void Finish(std::unique_ptr<Easy> easy, CURLcode code);
  void Publish(const std::shared_ptr<WebTransfer>& transfer) { outbox->Publish(transfer); }
};

void CurlWebTransport::Impl::Begin(const std::shared_ptr<WebTransfer>& transfer) {
  if (transfer->cancelled.load(std::memory_order_relaxed)) return;
  auto e = std::make_unique<Easy>();
  e->transfer = transfer;
  // file:// transfers cannot pause, and they never wait on a peer anyway.
  const std::string_view scheme = std::string_view(transfer->url).substr(0, transfer->url.find(':'));
  if (EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https")) e->yield = &pending;
  e->handle = curl_easy_init();
  if (!e->handle) {
    e->failure = "Cannot create a transfer";
    Finish(std::move(e), CURLE_FAILED_INIT);
    return;
  }
  if (!Configure(*e)) {
    Finish(std::move(e), CURLE_FAILED_INIT);
    return;
  }
  const CURLMcode added = curl_multi_add_handle(multi, e->handle);
  if (added != CURLM_OK) {
    e->failure = curl_multi_strerror(added);
    Finish(std::move(e), CURLE_FAILED_INIT);
    return;
  }
  active.emplace(transfer.get(), std::move(e));
}

// The handle is already out of the multi handle (or was never in it).
void CurlWebTransport::Impl::Finish(std::unique_ptr<Easy> e, CURLcode code) {
  WebTransfer& t = *e->transfer;
  if (e->handle) {
    long status = 0;
    curl_easy_getinfo(e->handle, CURLINFO_RESPONSE_CODE, &status);
    t.responseCode = status;
  }
  // An empty body never reached the write callback.
  if (code == CURLE_OK && e->sink && !e->bodyStarted && !StartBody(*e)) code = CURLE_WRITE_ERROR;
  if (code == CURLE_OK && e->sink && !e->sink->Commit()) e->failure = e->sink->error();
  // The partial file reaches past the end of what the server has: start over next time.
  if (e->sink && t.resumeDownload && t.responseCode == 416) e->sink->Begin(0);
  if (e->sink) t.fileWriteFailed = e->sink->writeFailed();
  if (code != CURLE_OK || !e->failure.empty()) {
    if (!e->failure.empty()) {
      t.error = e->failure;
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
      t.error = e->statusLine.empty() ? "HTTP error " + std::to_string(t.responseCode) : e->statusLine;
    } else if (e->errbuf[0] != '\0') {
      t.error = std::string(TrimLineEnd(e->errbuf));
    } else {
      t.error = curl_easy_strerror(code);
    }
    if (t.error.empty()) t.error = "Request failed";
    if (e->sink) e->sink->Discard();
    t.body.clear();
    t.body.shrink_to_fit();
  } else {
    const int64_t got = t.downloaded.load(std::memory_order_relaxed);
    if (t.downloadTotal.load(std::memory_order_relaxed) < got) t.downloadTotal.store(got, std::memory_order_relaxed);
    const int64_t up = t.uploadTotal.load(std::memory_order_relaxed);
    if (up > 0) t.uploaded.store(up, std::memory_order_relaxed);
  }
  auto transfer = e->transfer;
  if (t.error.empty() && e->sink && t.digestBody) {
    // Ends once the digest has caught up with the body, without holding this thread up.
    e->sink->FinishDigest([outbox = outbox, transfer](StreamDigest::Result md5) {
      if (md5) transfer->bodyMD5 = std::move(*md5);
      outbox->Publish(transfer);
    });
    e.reset();
    return;
  }
  e.reset();
  Publish(transfer);
}

void CurlWebTransport::Impl::Loop() {
  std::vector<std::shared_ptr<WebTransfer>> starts;
  std::vector<std::shared_ptr<WebTransfer>> cancels;
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (stopping) break;
      starts.swap(toStart);
      cancels.swap(toCancel);
      pending.store(false, std::memory_order_relaxed);
    }
    for (const auto& t : starts) Begin(t);
    starts.clear();
    for (const auto& t : cancels) {
      auto it = active.find(t.get());
      if (it == active.end()) continue;
      curl_multi_remove_handle(multi, it->second->handle);
      active.erase(it);  // the sink drops the partial file
    }
    cancels.clear();
    for (auto& [transfer, e] : active) {
      if (!e->paused) continue;
      e->paused = false;
      curl_easy_pause(e->handle, CURLPAUSE_CONT);
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Easy* raw = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      const CURLcode code = msg->data.result;
      auto it = raw ? active.find(raw->transfer.get()) : active.end();
      if (it == active.end()) continue;
      std::unique_ptr<Easy> e = std::move(it->second);
      curl_multi_remove_handle(multi, e->handle);
      active.erase(it);
      Finish(std::move(e), code);
    }
    curl_multi_poll(multi, nullptr, 0, kIdleWaitMs, nullptr);
  }
  for (auto& [transfer, e] : active) curl_multi_remove_handle(multi, e->handle);
  active.clear();
}

CurlWebTransport::CurlWebTransport() : impl_(std::make_unique<Impl>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->multi = curl_multi_init();
  impl_->thread = std::thread([impl = impl_.get()] { impl->Loop(); });
}

CurlWebTransport::~CurlWebTransport() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
}

void CurlWebTransport::Start(std::shared_ptr<WebTransfer> transfer) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->toStart.push_back(std::move(transfer));
    impl_->pending.store(true, std::memory_order_relaxed);
  }
  curl_multi_wakeup(impl_->multi);
}

void CurlWebTransport::Cancel(const std::shared_ptr<WebTransfer>& transfer) {
  transfer->cancelled.store(true, std::memory_order_relaxed);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->toCancel.push_back(transfer);
    impl_->pending.store(true, std::memory_order_relaxed);
  }
  curl_multi_wakeup(impl_->multi);
}

void CurlWebTransport::TakeFinished(std::vector<std::shared_ptr<WebTransfer>>& out) {
  Outbox& box = *impl_->outbox;
  std::lock_guard lock(box.mutex);
  if (box.finished.empty()) return;
  out.insert(out.end(), std::make_move_iterator(box.finished.begin()), std::make_move_iterator(box.finished.end()));
  box.finished.clear();
}

}  // namespace Engine
