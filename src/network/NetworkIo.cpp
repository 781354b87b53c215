#include "NetworkIo.h"

#include <asio/executor_work_guard.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Packet.h"
#include "TcpEvent.h"
#include "engine/Log.h"

namespace QuonCore::Network {
namespace {

std::atomic<int> s_Retained{0};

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
        context_->run();
        return;
      } catch (const std::exception& e) {
        Engine::Log::Exception(std::string("Network I/O completion failed: ") + e.what());
      }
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

void NetworkIo::Retain() { s_Retained.fetch_add(1); }
void NetworkIo::Unretain() { s_Retained.fetch_sub(1); }

}  // namespace QuonCore::Network
