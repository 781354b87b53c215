#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Writes `bytes` to a temporary file beside `path` (its folder must exist), syncs it and
// renames it over `path`, so a reader or a crash never sees a half-written file. The
// replacement keeps the mode of the file it replaces (a new file gets 0644). On
// failure the old file is untouched, the temporary removed and `error` set. The
// temporary is named ".quon~" + file name (its first 200 bytes) + "." + six characters +
// ".quontmp". A target that exists and is not a regular file is refused, touching
// nothing. Any thread.
bool WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);

// The same for the contents of the plain file `from`, streamed in pieces (64-bit sizes,
// never the whole file in memory). Fails when `from` changes length while it is read.
bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& path, std::string& error);

// True for a name that the writers of this file give their temporary files, and for no
// other: recovery removes exactly these.
bool IsReplacingTemporaryName(std::string_view fileName);

// The write(2) of every writer of this file, and of other writers of files that want
// the same test seam. Any thread.
ssize_t WriteToFile(int fd, const void* data, size_t length);
// Test seam: what WriteToFile calls (a full disk is one that fails with ENOSPC). None
// restores ::write. Any thread; applies to later writes.
using FileWriteFunction = ssize_t (*)(int fd, const void* data, size_t length);
void SetFileWriteFunctionForTests(FileWriteFunction write);

// The same replacement for a file written in pieces: Open makes the temporary, Write
// appends to it, Commit syncs it and renames it over the target. A writer that goes
// without Commit removes its temporary. One thread at a time.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(const std::filesystem::path& path, std::string& error);
  bool Write(std::span<const uint8_t> bytes, std::string& error);
  bool Commit(std::string& error);

 private:
  void Abandon();
  std::filesystem::path path_;
  std::string temp_;
  int fd_ = -1;
};

// The same replacement for many files at once, made durable once for all of them
// instead of once per file: Add writes each file's temporary (not yet synced), Commit
// syncs the file systems they are on once, renames every temporary over its target and
// syncs again so that the renames last. A crash before Commit's first sync leaves every
// target as it was; after it, each target is either its old or its whole new content.
// Temporaries not committed are removed when the batch goes. One thread at a time.
class AtomicFileBatch {
 public:
  AtomicFileBatch() = default;
  ~AtomicFileBatch();
  AtomicFileBatch(const AtomicFileBatch&) = delete;
  AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;

  // False with `error` set when the temporary cannot be written (nothing is left).
  bool Add(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);
  // The same in pieces, for one file at a time: Open, Append..., Close. A failure leaves
  // nothing of that file.
  bool Open(const std::filesystem::path& path, std::string& error);
  bool Append(std::span<const uint8_t> bytes, std::string& error);
  bool Close(std::string& error);
  // False with `error` set at the first failure; targets renamed before it keep their
  // new content, the rest their old. The batch is empty afterwards.
  bool Commit(std::string& error);
  size_t size() const { return pending_.size(); }

 private:
  struct Pending {
    std::string temp;
    std::filesystem::path target;
  };
  std::vector<Pending> pending_;
  Pending open_;
  int fd_ = -1;
};

}  // namespace Engine
