#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "StreamDigest.h"

namespace Engine {

class WorkerPool;

// Writes a downloaded body to a file. In the default mode the body goes beside its
// final path and moves there only once the whole body arrived, so a failed transfer
// never changes an existing file. In resume mode the body is written into the path
// itself, from an offset chosen by Begin, and what arrived stays there on failure so
// that a later transfer can continue it. The file is created on the first write (a
// refused connection leaves nothing behind); missing folders are created. Used by one
// thread at a time.
class WebFileSink {
 public:
  enum class Mode { Replace, Resume };
  // The write call, replaceable so tests can fill the disk; ::write by default.
  using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

  explicit WebFileSink(std::string path, Mode mode = Mode::Replace);
  ~WebFileSink();  // discards unless committed
  WebFileSink(const WebFileSink&) = delete;
  WebFileSink& operator=(const WebFileSink&) = delete;

  // Resume mode: bytes already in the file; 0 when there is none.
  int64_t ExistingSize() const;
  // Resume mode: keeps the first `offset` bytes and writes on from there.
  bool Begin(int64_t offset);
  bool Write(const void* data, size_t size);
  // Replace mode: moves the written bytes (an empty file when none came) over the final
  // path. Resume mode: closes the file (created empty when no byte came).
  bool Commit();
  // Replace mode drops the written bytes; resume mode keeps them.
  void Discard();
  // What failed, for the request's error text; writeFailed() tells a failure to store
  // the bytes from a failure to create or replace the file.
  const std::string& error() const { return error_; }
  bool writeFailed() const { return writeFailed_; }

  // Digests what is written (MD5), so a verified download needs no second read; with a
  // pool, the body is digested there beside the writes.
  void EnableDigest(WorkerPool* pool = nullptr);
  // Once committed: calls `done` with the MD5 of the file's bytes, at once or from the
  // pool. None when not enabled, and in resume mode when Begin kept bytes of the file
  // that this sink never saw.
  void FinishDigest(StreamDigest::Done done);

  // Any thread; applies to sinks that write afterwards. None restores ::write.
  static void SetWriteFunction(WriteFunction write);

 private:
  bool Open();

  std::string path_;
  std::string temp_;
  std::string error_;
  Mode mode_;
  int fd_ = -1;
  bool finished_ = false;
  bool writeFailed_ = false;
  bool committed_ = false;
  std::unique_ptr<StreamDigest> digest_;  // null when not digesting
  // Resume mode writes over an existing file: only Begin(0) makes it hold just what we saw.
  bool digestWhole_ = mode_ == Mode::Replace;
};

}  // namespace Engine
