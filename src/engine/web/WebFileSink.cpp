/*
 * Stores a body through a POSIX file descriptor, which Begin, Write or Commit opens on first need.
 * Replace mode fills a temporary file that Commit renames over path_; Resume mode writes path_
 * directly. A successful Commit and a Discard both set finished_, after which Begin, Write and
 * Commit return false. An optional digest, enabled before the file is opened, is fed the same
 * bytes and handed out by FinishDigest after a successful Commit.
 */
#include "WebFileSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "StreamDigest.h"

namespace Engine {
namespace {
std::atomic<uint64_t> g_serial{0};
std::atomic<WebFileSink::WriteFunction> g_write{nullptr};

ssize_t WriteBytes(int fd, const void* data, size_t size) {
  const WebFileSink::WriteFunction write = g_write.load(std::memory_order_acquire);
  return write ? write(fd, data, size) : ::write(fd, data, size);
}
}  // namespace

WebFileSink::WebFileSink(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {
  // Unique per sink, so two requests for one path never write the same temporary file.
  temp_ = mode_ == Mode::Resume ? path_
                                : path_ + "." + std::to_string(::getpid()) + "-" + std::to_string(++g_serial) + ".part";
}

WebFileSink::~WebFileSink() { Discard(); }

void WebFileSink::EnableDigest(WorkerPool* pool) {
  if (finished_ || fd_ >= 0) return;  // bytes already written would be missing
  digest_ = std::make_unique<StreamDigest>(pool);
}

void WebFileSink::FinishDigest(StreamDigest::Done done) {
  if (!committed_ || !digest_ || !digestWhole_) {
    done(std::nullopt);
    return;
  }
  digest_->Finish(std::move(done));
  // The digest can be finished once; a second call finds none and passes nullopt.
  digest_.reset();
}

void WebFileSink::SetWriteFunction(WriteFunction write) { g_write.store(write, std::memory_order_release); }

int64_t WebFileSink::ExistingSize() const {
  struct stat st {};
  if (mode_ != Mode::Resume || ::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool WebFileSink::Open() {
  if (fd_ >= 0) return true;
  std::error_code ec;
  const auto parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // Resume mode must keep the old bytes at this point, since Begin decides how many of them stay.
  const int truncate = mode_ == Mode::Resume ? 0 : O_TRUNC;
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | truncate | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = "Cannot create " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool WebFileSink::Begin(int64_t offset) {
  if (finished_ || !Open()) return false;
  if (digest_) {
    digestWhole_ = offset == 0;  // a kept prefix was never seen
    digest_->Restart();
  }
  // A file already of that size (a new one: empty) is not truncated: ext4 takes a truncated
  // file for one being replaced and writes it back synchronously when it is closed, which
  // cost more than the rest of a small download.
  struct stat st {};
  // With 1000 bytes in the file, offset 600 cuts it to 600 and writing goes on at byte 600, while
  // offset 1000 skips the truncation and only seeks.
  const bool sized = ::fstat(fd_, &st) == 0 && st.st_size == static_cast<off_t>(offset);
  if ((!sized && ::ftruncate(fd_, static_cast<off_t>(offset)) != 0) ||
      ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error_ = "Cannot write " + path_ + ": " + std::strerror(errno);
    writeFailed_ = true;
    return false;
  }
  return true;
}

bool WebFileSink::Write(const void* data, size_t size) {
  if (finished_ || !Open()) return false;
  const char* p = static_cast<const char*>(data);
  if (digest_) digest_->Add(data, size);
  while (size > 0) {
    const ssize_t n = WriteBytes(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = "Cannot write " + path_ + ": " + std::strerror(errno);
      writeFailed_ = true;
      return false;
    }
    // A write may take only part of the data: if 100 of 4096 bytes went out, the loop goes on with
    // the other 3996.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WebFileSink::Commit() {
  if (finished_ || !Open()) return false;
  const int fd = fd_;
  // Cleared before the close, so the Discard below cannot close the same descriptor number twice.
  fd_ = -1;
  // Some file systems report a failed write only at close, so this counts as a write failure and
  // the file is not moved into place.
  if (::close(fd) != 0) {
    error_ = "Cannot write " + path_ + ": " + std::strerror(errno);
    writeFailed_ = true;
    Discard();
    return false;
  }
  // The temporary name lies in the same folder as path_, and rename replaces the old file in one
  // step, so readers see either the old or the new content.
  if (mode_ == Mode::Replace && std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error_ = "Cannot replace " + path_ + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  finished_ = true;
  committed_ = true;
  return true;
}

void WebFileSink::Discard() {
  if (finished_) return;
  finished_ = true;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // In resume mode temp_ is path_ itself, so unlinking it would delete the bytes meant for the
  // next attempt.
  if (mode_ == Mode::Replace) ::unlink(temp_.c_str());
}

}  // namespace Engine
