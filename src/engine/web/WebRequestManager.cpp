/*
 * Tracks running transfers and brings their results from background threads to the main thread.
 * Send starts either a package read on the worker pool or a transfer on the transport, and ended
 * transfers wait there until Poll takes them and matches each to its request through running_.
 * Cancel erases that entry, so a result arriving afterwards is dropped. Poll looks for stalls only
 * after it has delivered results, and Shutdown fails whatever is still running.
 */
#include "WebRequestManager.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "CurlWebTransport.h"
#include "WebFileSink.h"
#include "WebRequest.h"
#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/WorkerPool.h"

namespace Engine {
namespace {

std::mutex g_factoryMutex;
WebRequestManager::TransportFactory g_factory;
WebRequestManager* g_current = nullptr;

// The factory runs with g_factoryMutex held, so it must not call SetTransportFactory, which would
// deadlock.
std::unique_ptr<IWebTransport> MakeTransport() {
  std::lock_guard lock(g_factoryMutex);
  if (g_factory) return g_factory();
  return std::make_unique<CurlWebTransport>();
}

// A path below the package content folder (not the folder itself).
bool IsPackagePath(std::string_view url) {
  std::string_view root = Application::packageContentPath();
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  // With the root "/data/app/", trimmed to "/data/app", the path "/data/app/a.txt" matches, while
  // "/data/app2/x" fails the slash test and "/data/app/" is too short.
  return !root.empty() && url.size() > root.size() + 1 && url.starts_with(root) && url[root.size()] == '/';
}

}  // namespace

// Package reads finished on worker threads, waiting for the next poll.
struct WebRequestManager::PackageReads {
  std::mutex mutex;
  std::vector<std::shared_ptr<WebTransfer>> finished;
};

WebRequestManager::WebRequestManager() : packageReads_(std::make_shared<PackageReads>()) {}

WebRequestManager::~WebRequestManager() { Shutdown(); }

void WebRequestManager::SetTransportFactory(TransportFactory factory) {
  std::lock_guard lock(g_factoryMutex);
  g_factory = std::move(factory);
}

WebRequestManager* WebRequestManager::Current() { return g_current; }
void WebRequestManager::SetCurrent(WebRequestManager* manager) { g_current = manager; }

void WebRequestManager::Send(const std::shared_ptr<WebRequest>& request) {
  if (shutdown_) {
    request->Fail("Web requests are shut down");
    return;
  }
  const auto& transfer = request->transfer_;
  // The key is a raw pointer that CheckStalls dereferences. It stays valid because a request
  // destroyed while running calls Cancel, which erases the entry before the transfer can be freed.
  Running& entry = running_[transfer.get()];
  entry.request = request;
  // markBytes starts at 0, so the first stall interval counts from here.
  entry.markTicks = Clock::NowTicks();
  if (IsPackagePath(transfer->url)) {
    transfer->stallSeconds = 0;  // a local read, not a server that can stall
    StartPackageRead(transfer);
    return;
  }
  if (!transport_) transport_ = MakeTransport();
  transport_->Start(transfer);
}

void WebRequestManager::StartPackageRead(const std::shared_ptr<WebTransfer>& transfer) {
  const WebRequest::PackageReader reader = WebRequest::packageReader();
  packageReadsStarted_ = true;
  // The job shares ownership of the transfer and of PackageReads and does not capture this, so a
  // read that ends after the manager is gone still has a place for its result.
  WorkerPool::Shared().Post([transfer, reader, reads = packageReads_] {
    std::optional<std::vector<uint8_t>> data;
    if (reader && !transfer->cancelled.load(std::memory_order_relaxed)) data = reader(transfer->url);
    if (!data) {
      transfer->error = "Cannot read package file " + transfer->url;
    } else {
      const auto size = static_cast<int64_t>(data->size());
      if (!transfer->downloadFile.empty()) {
        // When writing or committing fails, or the transfer was cancelled, the sink's destructor
        // removes the temporary file.
        WebFileSink sink(transfer->downloadFile);
        if (transfer->digestBody) sink.EnableDigest();
        // Checked again because the read may have taken a while; a cancelled request should not
        // replace the file.
        if (transfer->cancelled.load(std::memory_order_relaxed)) {
          transfer->error = "Request aborted";
        } else if (!sink.Write(data->data(), data->size()) || !sink.Commit()) {
          transfer->error = sink.error();
        } else {
          sink.FinishDigest([&](StreamDigest::Result md5) {  // no pool: called at once
            if (md5) transfer->bodyMD5 = std::move(*md5);
          });
        }
      } else {
        transfer->body = std::move(*data);
      }
      if (transfer->error.empty()) {
        transfer->downloadTotal.store(size, std::memory_order_relaxed);
        transfer->downloaded.store(size, std::memory_order_relaxed);
      }
    }
    // The mutex also publishes the plain fields written above: Poll takes it before reading them.
    // The job must not touch the transfer after this push.
    std::lock_guard lock(reads->mutex);
    reads->finished.push_back(transfer);
  });
}

void WebRequestManager::Cancel(const std::shared_ptr<WebTransfer>& transfer) {
  // Set even when no entry is left, as a queued package read checks this flag.
  transfer->cancelled.store(true, std::memory_order_relaxed);
  if (running_.erase(transfer.get()) == 0) return;
  if (transport_) transport_->Cancel(transfer);
}

void WebRequestManager::Poll() {
  // Skips the work for a player that has started no transfer yet.
  if (!transport_ && !packageReadsStarted_) return;
  finished_.clear();
  if (transport_) transport_->TakeFinished(finished_);
  {
    std::lock_guard lock(packageReads_->mutex);
    finished_.insert(finished_.end(), packageReads_->finished.begin(), packageReads_->finished.end());
    packageReads_->finished.clear();
  }
  for (const auto& transfer : finished_) {
    auto it = running_.find(transfer.get());
    if (it == running_.end()) continue;  // aborted meanwhile
    auto request = it->second.request.lock();
    // Erased before Complete, so the request is no longer listed as running when its state
    // changes.
    running_.erase(it);
    if (request) request->Complete(*transfer);
  }
  finished_.clear();
  CheckStalls();
}

void WebRequestManager::CheckStalls() {
  const int64_t now = Clock::NowTicks();
  for (auto& [transfer, entry] : running_) {
    if (transfer->stallSeconds <= 0) continue;
    const auto interval = static_cast<int64_t>(transfer->stallSeconds * Clock::kTicksPerSecond);
    // The intervals follow one another and do not slide: nothing is judged until a full one has
    // passed since the mark, and a late poll only lengthens it.
    if (now - entry.markTicks < interval) continue;
    const int64_t moved = transfer->downloaded.load(std::memory_order_relaxed) +
                          std::max<int64_t>(0, transfer->uploaded.load(std::memory_order_relaxed));
    // With a mark at 5000 bytes and a 10 second rule, 6024 bytes moved is a gain of 1024 and sets
    // a new mark. 6023 is a gain of 1023 and ends the request with "stalled: 1023 bytes in 10 s".
    if (moved - entry.markBytes >= static_cast<int64_t>(WebRequest::kStallMinBytes)) {
      entry.markTicks = now;
      entry.markBytes = moved;
      continue;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", transfer->stallSeconds);
    if (auto request = entry.request.lock()) {
      // The shared pointer keeps the request alive until Stalled has run on it.
      stalled_.emplace_back(std::move(request),
                            "stalled: " + std::to_string(moved - entry.markBytes) + " bytes in " + seconds + " s");
    }
  }
  // Ended after the walk: ending a request takes it out of running_.
  for (auto& [request, error] : stalled_) {
    Log::Warning("WebRequest: " + request->url() + " " + error);
    request->Stalled(std::move(error));
  }
  stalled_.clear();
}

void WebRequestManager::Shutdown() {
  if (shutdown_) return;
  // Set first, so Send refuses new requests from here on and the destructor's own call returns
  // early.
  shutdown_ = true;
  auto running = std::move(running_);
  // A moved-from map has unspecified content; clearing it makes runningCount 0 for certain.
  running_.clear();
  for (auto& [transfer, entry] : running) {
    transfer->cancelled.store(true, std::memory_order_relaxed);
    // Fail is enough here, without a Cancel for each transfer, because the transport is destroyed
    // as a whole below.
    if (auto request = entry.request.lock()) request->Fail("Request aborted");
  }
  transport_.reset();  // stops its thread and drops partial files
}

}  // namespace Engine
