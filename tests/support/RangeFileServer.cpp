/*
 * Serves files held in memory over loopback HTTP, so a download test can control the answers it
 * gets. The constructor opens the listening socket and then starts one thread, which accepts
 * connections and answers them one after another. Test threads change the files, range mode and
 * cut settings under the same mutex that the serving thread takes to choose an answer. A parsed
 * request is recorded before its file is looked up, so requests that end in 404 are listed too.
 */
#include "RangeFileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace QuonTest {

RangeFileServer::RangeFileServer() {
  // The port in addr stays 0, so the system picks a free one and getsockname reads it back. The
  // thread starts last because Loop needs a listening socket.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("RangeFileServer: cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Loop(); });
}

RangeFileServer::~RangeFileServer() { Stop(); }

void RangeFileServer::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop.
  if (stopping_.exchange(true)) return;
  // Join before closing: Loop polls listenFd_ until it ends, and a closed descriptor number could
  // be reused by another socket.
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

void RangeFileServer::Put(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(body);
}

void RangeFileServer::SetRangeMode(RangeMode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void RangeFileServer::CutNextAnswers(int64_t bytes, int times) {
  std::lock_guard lock(mutex_);
  cutBytes_ = bytes;
  cutTimes_ = times;
}

std::string RangeFileServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RangeFileServer::Seen> RangeFileServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void RangeFileServer::Loop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms timeout lets an idle loop notice stopping_ soon after Stop sets it.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Serve(fd);
    ::close(fd);
  }
}

namespace {
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung
    // up into an error return instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

void RangeFileServer::Serve(int fd) {
  std::string head;
  char buf[4096];
  // Reads up to the blank line that ends the headers. A client that stays silent for 2 seconds, or
  // hangs up first, gets no answer and is not recorded.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  Seen seen{head.substr(sp1 + 1, sp2 - sp1 - 1), ""};
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Header names ignore case, so the search uses the lowered copy. Lowering keeps every byte in
  // place, so the offset also fits the original text; 2 + 7 skips the line break and "range: ",
  // leaving "bytes=...".
  if (const size_t at = lower.find("\r\nrange: bytes="); at != std::string::npos) {
    const size_t from = at + 2 + 7;
    seen.range = head.substr(from, head.find("\r\n", from) - from);
  }

  std::string body, status = "200 OK", extra;
  int64_t cut = -1;
  {
    // The body is copied under the lock, so the slow sending below runs without it.
    std::lock_guard lock(mutex_);
    seen_.push_back(seen);
    auto it = files_.find(seen.path);
    if (it == files_.end()) {
      status = "404 Not Found";
    } else {
      body = it->second;
      int64_t start = -1;
      // atoll stops at the dash: "bytes=100-" gives 100, and an end offset is not read. A suffix
      // range such as "bytes=-5" gives a negative start and gets the whole file with 200.
      if (seen.range.starts_with("bytes=")) start = std::atoll(seen.range.c_str() + 6);
      if (start >= 0 && mode_ != RangeMode::Ignore) {
        const int64_t size = static_cast<int64_t>(body.size());
        if (start >= size) {
          status = "416 Range Not Satisfiable";
          extra = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
          body.clear();
        } else {
          // For a 10-byte file and "bytes=6-", WrongStart answers "bytes 3-9/10" with 7 bytes:
          // header and body agree with each other but not with the request.
          const int64_t from = mode_ == RangeMode::WrongStart ? start / 2 : start;
          status = "206 Partial Content";
          extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
                  std::to_string(size) + "\r\n";
          body = body.substr(static_cast<size_t>(from));
        }
      }
      // A 404 does not use up a cut; a 416 does.
      if (cutTimes_ > 0) {
        --cutTimes_;
        cut = cutBytes_;
      }
    }
  }
  // Content-Length gives the full body size even when the body is cut below, which is how the
  // client can tell that bytes are missing.
  const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n" + extra + "\r\n";
  if (!SendAll(fd, answer.data(), answer.size())) return;
  // A cut of -1 sends the whole body, and 0 sends the headers alone.
  const size_t send = cut >= 0 ? std::min(body.size(), static_cast<size_t>(cut)) : body.size();
  SendAll(fd, body.data(), send);
}

}  // namespace QuonTest
