#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Engine {

class WorkerPool;

// MD5 of a byte stream fed in pieces by one thread. The first bytes are digested in the
// caller's thread (a small body costs no hand-over); with a pool, the rest is copied and
// digested there in order, so a fast stream is not held back by the digest. Finish and
// Restart wait for what is still queued. Memory is bounded: Add waits while much is queued.
class StreamDigest {
 public:
  explicit StreamDigest(WorkerPool* pool = nullptr);
  ~StreamDigest();
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;

  void Add(const void* data, size_t size);
  // Forgets what was added.
  void Restart();
  // The digest of everything added since the start; none when the digest failed.
  std::optional<std::vector<uint8_t>> Finish();

 private:
  struct Shared;
  void WaitDrained();

  std::shared_ptr<Shared> shared_;
  WorkerPool* pool_;
  uint64_t inlineBytes_ = 0;
  bool offloaded_ = false;
};

}  // namespace Engine
