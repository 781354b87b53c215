#include "WebFileSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Engine {
namespace {
std::atomic<uint64_t> g_serial{0};
}

WebFileSink::WebFileSink(std::string path) : path_(std::move(path)) {
  // Unique per sink, so two requests for one path never write the same temporary file.
  temp_ = path_ + "." + std::to_string(::getpid()) + "-" + std::to_string(++g_serial) + ".part";
}

WebFileSink::~WebFileSink() { Discard(); }

bool WebFileSink::Open() {
  if (fd_ >= 0) return true;
  std::error_code ec;
  const auto parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = "Cannot create " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool WebFileSink::Write(const void* data, size_t size) {
  if (finished_ || !Open()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = "Cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WebFileSink::Commit() {
  if (finished_ || !Open()) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error_ = "Cannot write " + path_ + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error_ = "Cannot replace " + path_ + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  finished_ = true;
  return true;
}

void WebFileSink::Discard() {
  if (finished_) return;
  finished_ = true;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  ::unlink(temp_.c_str());
}

}  // namespace Engine
