#include "NetworkIo.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Packet.h"
#include "QuonSettings.h"
#include "TcpEvent.h"
#include "engine/core/Log.h"

namespace QuonCore::Network {
namespace {

std::atomic<int> s_Retained{0};

static_assert(QuonSettings::TCP_IO_SPIN_US >= 0 && QuonSettings::TCP_IO_SPIN_US <= 10000,
              "TCP_IO_SPIN_US must be 0 to 10000");
std::atomic<int32_t> s_SpinMicroseconds{static_cast<int32_t>(QuonSettings::TCP_IO_SPIN_US)};

class IoThreads {
 public:
  IoThreads() : context_(new asio::io_context()), guard_(asio::make_work_guard(*context_)) {
    // The pools that completions return records to must outlive these threads, so they
    // are made first and destroyed after.
    Packet::Recycle(Packet::Get());
    TcpEvent::Recycle(TcpEvent::Get());
    CacheBuffer::Recycle(CacheBuffer::Get(1));
    for (unsigned i = 0; i < NetworkIo::THREADS; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~IoThreads() {
    // Let completions of closed sockets run out (they return buffers to the pools),
    // then stop whatever still waits.
    guard_.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!context_->stopped() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    context_->stop();
    for (auto& t : threads_) t.join();
    if (s_Retained.load() == 0) delete context_;
  }
  asio::io_context& context() { return *context_; }

 private:
  void Run() {
    for (;;) {
      try {
        RunSpinning();
        return;
      } catch (const std::exception& e) {
        Engine::Log::Exception(std::string("Network I/O completion failed: ") + e.what());
      }
    }
  }

  // run(), except that the thread polls for up to SpinMicroseconds after each
  // completion before it blocks for the next one. The poll adapts: each poll that finds
  // nothing halves the next one, down to none, so a thread that keeps waiting in vain
  // (traffic that comes slower than the poll, or a loaded machine where the poll only
  // takes a core from the threads it waits for) soon sleeps at once; a completion that
  // comes within the full span of a poll restores it.
  void RunSpinning() {
    using Micro = std::chrono::microseconds;
    int32_t budget = s_SpinMicroseconds.load(std::memory_order_relaxed);
    while (!context_->stopped()) {
      const int32_t limit = s_SpinMicroseconds.load(std::memory_order_relaxed);
      budget = std::min(budget, limit);
      if (budget > 0) {
        const auto until = std::chrono::steady_clock::now() + Micro(budget);
        bool ran = false;
        while (!ran && std::chrono::steady_clock::now() < until && !context_->stopped()) ran = context_->poll() > 0;
        if (ran) {
          budget = limit;
          continue;
        }
        budget /= 2;
      }
      const auto slept = std::chrono::steady_clock::now();
      context_->run_one();
      if (std::chrono::steady_clock::now() - slept < Micro(limit)) budget = limit;
    }
  }

  asio::io_context* context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

}  // namespace

asio::io_context& NetworkIo::Context() {
  static IoThreads threads;
  return threads.context();
}

int32_t NetworkIo::SpinMicroseconds() { return s_SpinMicroseconds.load(std::memory_order_relaxed); }

void NetworkIo::SetSpinMicroseconds(int32_t value) {
  s_SpinMicroseconds.store(std::clamp(value, 0, 10000), std::memory_order_relaxed);
}

void NetworkIo::Retain() { s_Retained.fetch_add(1); }
void NetworkIo::Unretain() { s_Retained.fetch_sub(1); }

}  // namespace QuonCore::Network
