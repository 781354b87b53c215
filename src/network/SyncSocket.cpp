#include "SyncSocket.h"

#include <array>
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "NetworkIo.h"
#include "Packet.h"
#include "ServerAddress.h"
#include "SocketSend.h"
#include "TcpEventType.h"
#include "core/BlockQueue.h"
#include "diagnostics/Debuger.h"
#include "engine/core/WorkerPool.h"

namespace QuonCore::Network {
namespace {

// How long Close waits for the loops; they end within one poll period once woken.
constexpr auto kLoopsEndWait = std::chrono::seconds(2);
// Packets gathered into one write.
constexpr int kBatch = 32;

// A run of buffers for asio::write (std::span has no const_iterator before C++23).
struct BufferRun {
  using value_type = asio::const_buffer;
  using const_iterator = const asio::const_buffer*;
  const asio::const_buffer* first;
  const asio::const_buffer* last;
  const_iterator begin() const { return first; }
  const_iterator end() const { return last; }
};

}  // namespace

// One connection attempt and its life. While connecting, the socket belongs to the
// connect step; once connected, the two loops use it (a blocking read and a blocking
// write may run at the same time) and Close only shuts it down, closing it after both
// loops have ended, so the descriptor is never closed under a blocked call.
struct SyncSocket::Connection : std::enable_shared_from_this<SyncSocket::Connection> {
  enum class State { Connecting, Connected, Failed, Closed };

  explicit Connection(ISocketListener* l) : socket(NetworkIo::Context()), listener(l) {}
  ~Connection() {
    std::unique_ptr<Packet> p;
    while (sendQueue.Dequeue(p)) Packet::Recycle(std::move(p));
  }

  void Report(int32_t type) {
    std::lock_guard<std::mutex> lock(gateMutex);
    if (listener) listener->OnEvent(type);
  }
  void ReportError(int32_t type, const TcpError& e) {
    std::lock_guard<std::mutex> lock(gateMutex);
    if (listener) listener->OnException(type, e);
  }
  void CutGate() {
    std::lock_guard<std::mutex> lock(gateMutex);
    listener = nullptr;
  }

  void WakeSender() {
    std::lock_guard<std::mutex> lock(wakeMutex);
    if (sendIdle) wake.notify_one();
  }

  // The connection ended without Close: said once; both loops stop.
  void Lost() {
    if (!connected.exchange(false)) return;
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    WakeSender();
    Report(ToInt(TcpEventType::ON_DISCONNECT));
  }

  void StartConnect(const std::shared_ptr<ServerAddress>& address) {
    std::error_code ec;
    std::optional<TcpError> failure;
    try {
      address->Query();
      const auto candidates = address->addresses().value_or(std::vector<ServerAddress::Address>());
      const auto port = static_cast<uint16_t>(address->port());
      std::vector<asio::ip::tcp::endpoint> endpoints;
      for (const auto& a : candidates) endpoints.emplace_back(a, port);
      if (endpoints.empty()) {
        ec = asio::error::host_not_found;
      } else {
        asio::connect(socket, endpoints, ec);
      }
      if (ec) failure = TcpError::FromCode(ec);
    } catch (const std::exception& e) {
      failure = TcpError::FromException(e);
    }
    std::unique_lock<std::mutex> lock(stateMutex);
    if (state == State::Closed || failure) {
      std::error_code ignored;
      socket.close(ignored);
      if (state == State::Closed) return;
      state = State::Failed;
      lock.unlock();
      ReportError(ToInt(TcpEventType::CONNECT_FAIL), *failure);
      return;
    }
    if (noDelay) {
      std::error_code ignored;
      socket.set_option(asio::ip::tcp::no_delay(*noDelay), ignored);
    }
    state = State::Connected;
    connected = true;
    loopsRunning = 2;
    lock.unlock();
    Report(ToInt(TcpEventType::CONNECT_SUCCESS));
    StartLoop([](Connection& c) { c.SendLoop(); });
    StartLoop([](Connection& c) { c.ReceiveLoop(); });
  }

  void StartLoop(void (*loop)(Connection&)) {
    try {
      std::thread([self = shared_from_this(), loop] {
        loop(*self);
        self->LoopEnded();
      }).detach();
    } catch (const std::exception& e) {
      ReportError(ToInt(TcpEventType::ON_EXCEPTION), TcpError::FromException(e));
      Lost();
      LoopEnded();
    }
  }

  void LoopEnded() {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (--loopsRunning == 0) loopsDone.notify_all();
  }

  void SendLoop() {
    std::array<std::unique_ptr<Packet>, kBatch> batch;
    std::array<asio::const_buffer, kBatch> buffers;
    while (connected) {
      // Whatever is queued goes out in one gathered write, each packet whole.
      const int n = sendQueue.DequeueMany(batch.data(), kBatch);
      for (int i = 0; i < n; ++i)
        buffers[i] = asio::buffer(batch[i]->data.data(), static_cast<size_t>(batch[i]->length));
      if (n > 0) {
        std::error_code ec;
        asio::write(socket, BufferRun{buffers.data(), buffers.data() + n}, ec);
        for (int i = 0; i < n; ++i) Packet::Recycle(std::move(batch[i]));
        if (ec) {
          if (connected) ReportError(ToInt(TcpEventType::SEND_FAIL), TcpError::FromCode(ec));
          Lost();
        }
        continue;
      }
      // A Send after the check below finds the loop waiting and wakes it; one before it
      // has released the lock, and the check sees its packet.
      std::unique_lock<std::mutex> lock(wakeMutex);
      if (sendQueue.Count() == 0 && connected) {
        sendIdle = true;
        wake.wait_for(lock, std::chrono::milliseconds(SEND_POLL_MS));
        sendIdle = false;
      }
    }
  }

  void ReceiveLoop() {
    while (connected) {
      std::error_code ec;
      const size_t n = socket.read_some(asio::buffer(buffer), ec);
      if (ec) {
        // End of stream is the peer closing: only ON_DISCONNECT; a read error is
        // reported first. Neither lets the stream go on.
        if (connected && ec != asio::error::eof) ReportError(ToInt(TcpEventType::RECV_FAIL), TcpError::FromCode(ec));
        Lost();
        return;
      }
      if (n > 0) {
        std::lock_guard<std::mutex> lock(gateMutex);
        if (listener) listener->OnReceive(buffer.data(), static_cast<int32_t>(n));
      }
    }
  }

  NetworkIo::Hold hold;  // first member: the I/O context outlives the socket
  asio::ip::tcp::socket socket;
  std::atomic<bool> connected{false};

  std::mutex stateMutex;
  std::condition_variable loopsDone;
  State state = State::Connecting;  // stateMutex
  int loopsRunning = 0;             // stateMutex
  std::optional<bool> noDelay;      // stateMutex

  std::mutex gateMutex;
  ISocketListener* listener;

  BlockQueue<std::unique_ptr<Packet>> sendQueue{SEND_QUEUE_CAPACITY};
  std::mutex wakeMutex;
  std::condition_variable wake;
  bool sendIdle = false;  // wakeMutex

  std::array<uint8_t, MAX_READ> buffer{};
};

SyncSocket::SyncSocket(ISocketListener* listener) : listener_(listener) {
  if (!listener) throw std::invalid_argument("ISocketListener listener");
}

SyncSocket::~SyncSocket() { Close(); }

void SyncSocket::Connect(std::shared_ptr<ServerAddress> address) {
  if (!ServerAddress::IsValid(address)) throw std::invalid_argument("ServerAddress serverAddress");
  serverAddress_ = address;
  Close();
  try {
    auto c = std::make_shared<Connection>(listener_);
    socket_ = c;
    Engine::WorkerPool::Shared().PostExternal([c, address] { c->StartConnect(address); });
  } catch (const std::exception& e) {
    listener_->OnException(ToInt(TcpEventType::CONNECT_FAIL), TcpError::FromException(e));
  }
}

bool SyncSocket::IsConnected() const { return socket_ && socket_->connected.load(); }

void SyncSocket::SetNoDelay(bool nodelay) {
  if (!socket_) return;
  std::lock_guard<std::mutex> lock(socket_->stateMutex);
  socket_->noDelay = nodelay;
  if (socket_->state == Connection::State::Connected) {
    std::error_code ignored;
    socket_->socket.set_option(asio::ip::tcp::no_delay(nodelay), ignored);
  }
}

void SyncSocket::Close() {
  std::shared_ptr<Connection> c = std::move(socket_);
  socket_.reset();
  if (!c) return;
  std::unique_lock<std::mutex> lock(c->stateMutex);
  const Connection::State was = c->state;
  c->state = Connection::State::Closed;
  c->connected = false;
  if (was == Connection::State::Connecting) {
    // The connect step still owns the socket and closes it when it sees the state.
    lock.unlock();
    c->CutGate();
    return;
  }
  if (was == Connection::State::Connected) {
    std::error_code ignored;
    c->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    c->WakeSender();
    c->loopsDone.wait_for(lock, kLoopsEndWait, [&c] { return c->loopsRunning == 0; });
  }
  const bool loopsEnded = c->loopsRunning == 0;
  lock.unlock();
  c->CutGate();
  std::error_code ec;
  // Loops that did not end in time keep the socket; it closes with the last of them.
  if (loopsEnded && c->socket.is_open()) c->socket.close(ec);
  if (ec) listener_->OnException(ToInt(TcpEventType::ON_EXCEPTION), TcpError::FromCode(ec));
}

void SyncSocket::Send(CacheBuffer::Buffer data, int32_t length) {
  const std::shared_ptr<Connection>& c = socket_;
  if (!QueueSend(*listener_, c ? &c->sendQueue : nullptr, std::move(data), length)) return;
  c->WakeSender();
}

}  // namespace QuonCore::Network
