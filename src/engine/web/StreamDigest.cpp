#include "StreamDigest.h"

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "engine/core/WorkerPool.h"

namespace Engine {
namespace {
// Add waits while more than this waits for the pool: memory stays bounded when the
// stream comes faster than the digest for long.
constexpr size_t kMaxQueued = 64 << 20;
}  // namespace

struct StreamDigest::Shared {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = false;
  // Guards the fields below; ctx and ok belong to the one draining, or to the owner when
  // nobody drains.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<uint8_t>> chunks;
  size_t queued = 0;
  bool draining = false;
  Done done;  // set by Finish while a drain runs: called once it has digested everything

  Shared() { ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1; }
  ~Shared() { EVP_MD_CTX_free(ctx); }

  Result Final() {
    if (!ok) return std::nullopt;
    ok = false;  // finished: further bytes would not count
    std::vector<uint8_t> md(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, md.data(), &length) != 1) return std::nullopt;
    md.resize(length);
    return md;
  }

  static void Drain(const std::shared_ptr<Shared>& s) {
    std::unique_lock lock(s->mutex);
    while (!s->chunks.empty()) {
      std::vector<uint8_t> chunk = std::move(s->chunks.front());
      s->chunks.pop_front();
      const bool ok = s->ok;
      lock.unlock();
      const bool updated = ok && EVP_DigestUpdate(s->ctx, chunk.data(), chunk.size()) == 1;
      lock.lock();
      if (!updated) s->ok = false;
      s->queued -= chunk.size();
      s->changed.notify_all();
    }
    Done done = std::move(s->done);
    s->done = nullptr;
    if (!done) {
      s->draining = false;
      s->changed.notify_all();
      return;
    }
    // Still draining for everyone else until the result is out.
    lock.unlock();
    done(s->Final());
    lock.lock();
    s->draining = false;
    s->changed.notify_all();
  }
};

StreamDigest::StreamDigest(WorkerPool* pool) : shared_(std::make_shared<Shared>()), pool_(pool) {}

StreamDigest::~StreamDigest() = default;

void StreamDigest::Add(const void* data, size_t size) {
  if (size == 0) return;
  if (!pool_) {
    if (shared_->ok && EVP_DigestUpdate(shared_->ctx, data, size) != 1) shared_->ok = false;
    return;
  }
  offloaded_ = true;
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> chunk(bytes, bytes + size);
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return shared_->queued < kMaxQueued; });
  shared_->queued += size;
  shared_->chunks.push_back(std::move(chunk));
  if (shared_->draining) return;
  shared_->draining = true;
  lock.unlock();
  // Fed at the network's pace: a fixed-step frame must not wait for a drain that lasts
  // as long as the download.
  pool_->PostExternal([s = shared_] { Shared::Drain(s); });
}

void StreamDigest::WaitDrained() {
  if (!offloaded_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return !shared_->draining; });
}

void StreamDigest::Restart() {
  WaitDrained();
  offloaded_ = false;
  shared_->ok = shared_->ctx && EVP_DigestInit_ex(shared_->ctx, EVP_md5(), nullptr) == 1;
}

void StreamDigest::Finish(Done done) {
  if (offloaded_) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->draining) {
      shared_->done = std::move(done);
      return;
    }
  }
  // Nobody drains, and nobody can start to: the digest is the caller's.
  done(shared_->Final());
}

StreamDigest::Result StreamDigest::FinishNow() {
  std::promise<Result> result;
  Finish([&](Result r) { result.set_value(std::move(r)); });
  return result.get_future().get();
}

}  // namespace Engine
