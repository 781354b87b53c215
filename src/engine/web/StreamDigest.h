#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Engine {

class WorkerPool;

// MD5 of a byte stream fed in pieces by one thread. Without a pool it is digested in the
// caller's thread; with one, the pieces are copied and digested there in order, so neither
// a fast stream nor the caller waits for the digest (the caller, a transfer thread serving
// many bodies at once, keeps only the copy).
class StreamDigest {
 public:
  using Result = std::optional<std::vector<uint8_t>>;  // none when the digest failed
  using Done = std::function<void(Result)>;

  explicit StreamDigest(WorkerPool* pool = nullptr);
  ~StreamDigest();  // a digest still running goes on until it calls its Done
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;

  void Add(const void* data, size_t size);
  // Forgets what was added (waits for what is still queued).
  void Restart();
  // Calls `done` with the digest of everything added since the start: at once when
  // nothing is queued, else on the pool thread that digests the last piece. Adds nothing
  // afterwards.
  void Finish(Done done);
  // Finish, waiting for the result.
  Result FinishNow();

 private:
  struct Shared;
  void WaitDrained();

  std::shared_ptr<Shared> shared_;
  WorkerPool* pool_;
  bool offloaded_ = false;
};

}  // namespace Engine
