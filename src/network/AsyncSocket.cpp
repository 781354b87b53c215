#include "AsyncSocket.h"

#include <array>
#include <asio/bind_allocator.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "NetworkIo.h"
#include "Packet.h"
#include "ServerAddress.h"
#include "SocketSend.h"
#include "TcpEventType.h"
#include "engine/core/WorkerPool.h"

namespace QuonCore::Network {
namespace {

// Frames gathered into one write, and the bytes one write call hands the kernel (at
// least one frame, whatever its size).
constexpr int kBatch = 64;
constexpr size_t kMaxWriteBytes = 64 * 1024;

// A run of buffers for async_write_some (std::span has no const_iterator before C++23).
struct BufferRun {
  using value_type = asio::const_buffer;
  using const_iterator = const asio::const_buffer*;
  const asio::const_buffer* first;
  const asio::const_buffer* last;
  const_iterator begin() const { return first; }
  const_iterator end() const { return last; }
};

// The packets waiting for the I/O thread, in order. Unbounded: what a script sends on a
// connected socket is never dropped. Lock-free, so that a sender preempted on a busy
// machine never holds up the I/O thread (nor the other way round): any thread pushes
// onto a stack; the one consumer (the holder of the connection's write turn) takes the
// whole stack at once and reverses it into arrival order.
class SendQueue {
 public:
  SendQueue() = default;
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;
  ~SendQueue() {
    Take();
    while (Packet* p = taken_) {
      taken_ = p->next;
      p->next = nullptr;
      Packet::Recycle(std::unique_ptr<Packet>(p));
    }
  }
  void Enqueue(std::unique_ptr<Packet> packet) {
    Packet* p = packet.release();
    p->next = pushed_.load(std::memory_order_relaxed);
    while (!pushed_.compare_exchange_weak(p->next, p, std::memory_order_seq_cst, std::memory_order_relaxed)) {
    }
  }
  // Consumer only.
  int DequeueMany(std::unique_ptr<Packet>* items, int count) {
    if (!taken_) Take();
    int n = 0;
    for (; n < count && taken_; ++n) {
      Packet* p = taken_;
      taken_ = p->next;
      p->next = nullptr;
      items[n].reset(p);
    }
    return n;
  }
  // Consumer only.
  bool Empty() const { return !taken_ && !pushed_.load(std::memory_order_seq_cst); }

 private:
  void Take() {
    Packet* p = pushed_.exchange(nullptr, std::memory_order_seq_cst);
    Packet* reversed = nullptr;
    while (p) {
      Packet* next = p->next;
      p->next = reversed;
      reversed = p;
      p = next;
    }
    // Whatever is left of an earlier take goes first.
    Packet** tail = &taken_;
    while (*tail) tail = &(*tail)->next;
    *tail = reversed;
  }
  std::atomic<Packet*> pushed_{nullptr};  // newest first
  Packet* taken_ = nullptr;               // oldest first; the consumer's
};

}  // namespace

// One connection attempt and its life, shared by the handlers in flight. Every
// initiation on `socket` and its closing happen under `socketMutex`, so the main
// thread, the worker and the I/O threads never touch the socket at the same time;
// completions run without it.
struct AsyncSocket::Connection : std::enable_shared_from_this<AsyncSocket::Connection> {
  explicit Connection(ISocketListener* l) : socket(NetworkIo::Context()), listener(l) {}
  ~Connection() {
    for (auto& f : inFlight) Packet::Recycle(std::move(f));
  }

  template <class F>
  auto Bind(HandlerMemory& memory, F f) {
    return asio::bind_allocator(HandlerAllocator<char>(memory), std::move(f));
  }

  // Reports pass the gate one at a time; Close shuts it, after which nothing passes.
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
  // The connection ended without Close: said once.
  void Lost() {
    if (!connected.exchange(false)) return;
    {
      std::lock_guard<std::mutex> lock(socketMutex);
      std::error_code ignored;
      if (!closed) socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    }
    Report(ToInt(TcpEventType::ON_DISCONNECT));
  }

  void StartConnect(const std::shared_ptr<ServerAddress>& address) {
    try {
      address->Query();
      const std::vector<ServerAddress::Address> candidates =
          address->addresses().value_or(std::vector<ServerAddress::Address>());
      const auto port = static_cast<uint16_t>(address->port());
      std::unique_lock<std::mutex> lock(socketMutex);
      if (closed) return;
      endpoints.clear();
      for (const auto& a : candidates) endpoints.emplace_back(a, port);
      nextEndpoint = 0;
      if (endpoints.empty()) {
        lock.unlock();
        ConnectFailed(asio::error::host_not_found);
        return;
      }
      ConnectNext();
    } catch (const std::exception& e) {
      ReportError(ToInt(TcpEventType::CONNECT_FAIL), TcpError::FromException(e));
      StartReceive();
    }
  }

  // Under socketMutex. The candidates are tried in order, each on a socket of its family.
  void ConnectNext() {
    socket.async_connect(
        endpoints[nextEndpoint++],
        Bind(connectMemory, [self = shared_from_this()](const std::error_code& ec) { self->OnConnect(ec); }));
  }

  void OnConnect(const std::error_code& ec) {
    if (closed) return;
    std::unique_lock<std::mutex> lock(socketMutex);
    if (closed) return;
    if (ec) {
      std::error_code ignored;
      socket.close(ignored);
      if (nextEndpoint < endpoints.size()) {
        ConnectNext();
        return;
      }
      lock.unlock();
      ConnectFailed(ec);
      return;
    }
    if (noDelay) {
      std::error_code ignored;
      socket.set_option(asio::ip::tcp::no_delay(*noDelay), ignored);
    }
    connected = true;
    lock.unlock();
    Report(ToInt(TcpEventType::CONNECT_SUCCESS));
    StartReceive();
  }

  void ConnectFailed(const std::error_code& ec) {
    ReportError(ToInt(TcpEventType::CONNECT_FAIL), TcpError::FromCode(ec));
    StartReceive();  // fails at once: the second report of a failed connect
  }

  void StartReceive() {
    std::unique_lock<std::mutex> lock(socketMutex);
    if (closed) return;
    if (!connected) {
      lock.unlock();
      ReportError(ToInt(TcpEventType::ON_EXCEPTION), TcpError::Logic(kNotConnected));
      return;
    }
    socket.async_read_some(
        asio::buffer(buffer),
        Bind(readMemory, [self = shared_from_this()](const std::error_code& ec, size_t n) { self->OnRead(ec, n); }));
  }

  void OnRead(const std::error_code& ec, size_t n) {
    if (closed) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      // End of stream is the peer closing: only ON_DISCONNECT. Anything else is an
      // error first; the stream cannot go on after either.
      if (ec != asio::error::eof) ReportError(ToInt(TcpEventType::ON_EXCEPTION), TcpError::FromCode(ec));
      Lost();
      return;
    }
    if (n > 0) {
      std::lock_guard<std::mutex> lock(gateMutex);
      if (listener) listener->OnReceive(buffer.data(), static_cast<int32_t>(n));
    }
    StartReceive();
  }

  // Run on the I/O thread by whoever set `writing`; clears it when nothing is left to
  // write.
  void StartWrite() {
    for (;;) {
      std::unique_lock<std::mutex> lock(socketMutex);
      const int n = sendQueue.DequeueMany(inFlight.data(), kBatch);
      for (int i = 0; i < n; ++i)
        writeBuffers[i] = asio::buffer(inFlight[i]->data.data(), static_cast<size_t>(inFlight[i]->length));
      if (n == 0) {
        // A Send may have queued after the queue looked empty but before the flag fell;
        // the exchange reads its flag write, so the queue check below sees its packet.
        writing.exchange(false);
        if (sendQueue.Empty() || writing.exchange(true)) return;
        continue;
      }
      if (closed || !connected) {
        const bool report = !closed;
        lock.unlock();
        for (int i = 0; i < n; ++i) {
          Packet::Recycle(std::move(inFlight[i]));
          if (report) ReportError(ToInt(TcpEventType::SEND_FAIL), TcpError::Logic(kNotConnected));
        }
        continue;
      }
      inFlightCount = n;
      writeFirst = 0;
      WriteSome();
      return;
    }
  }

  // Under socketMutex.
  void WriteSome() {
    int last = writeFirst + 1;
    size_t bytes = writeBuffers[writeFirst].size();
    while (last < inFlightCount && bytes + writeBuffers[last].size() <= kMaxWriteBytes)
      bytes += writeBuffers[last++].size();
    socket.async_write_some(
        BufferRun{&writeBuffers[writeFirst], &writeBuffers[last]},
        Bind(writeMemory, [self = shared_from_this()](const std::error_code& ec, size_t n) { self->OnWrite(ec, n); }));
  }

  void OnWrite(const std::error_code& ec, size_t n) {
    if (!ec) {
      while (writeFirst < inFlightCount && n >= writeBuffers[writeFirst].size()) n -= writeBuffers[writeFirst++].size();
      if (writeFirst < inFlightCount) {
        writeBuffers[writeFirst] += n;
        std::lock_guard<std::mutex> lock(socketMutex);
        if (!closed) {
          WriteSome();
          return;
        }
      }
    }
    for (int i = 0; i < inFlightCount; ++i) Packet::Recycle(std::move(inFlight[i]));
    inFlightCount = 0;
    if (ec && ec != asio::error::operation_aborted && !closed) {
      ReportError(ToInt(TcpEventType::SEND_FAIL), connected ? TcpError::FromCode(ec) : TcpError::Logic(kNotConnected));
      Lost();
    }
    StartWrite();
  }

  NetworkIo::Hold hold;  // first member: the I/O context outlives the socket
  std::mutex socketMutex;
  asio::ip::tcp::socket socket;
  std::atomic<bool> connected{false};
  std::atomic<bool> closed{false};
  std::optional<bool> noDelay;                     // socketMutex
  std::vector<asio::ip::tcp::endpoint> endpoints;  // socketMutex
  size_t nextEndpoint = 0;                         // socketMutex

  std::mutex gateMutex;
  ISocketListener* listener;

  std::array<uint8_t, MAX_READ> buffer{};
  HandlerMemory connectMemory;
  HandlerMemory readMemory;
  HandlerMemory writeMemory;
  HandlerMemory postMemory;  // the hand-over of a batch to the I/O thread

  SendQueue sendQueue;
  std::atomic<bool> writing{false};
  // Owned by the holder of `writing`.
  std::array<std::unique_ptr<Packet>, kBatch> inFlight;
  std::array<asio::const_buffer, kBatch> writeBuffers;
  int inFlightCount = 0;
  int writeFirst = 0;
};

AsyncSocket::AsyncSocket(ISocketListener* listener) : listener_(listener) {
  if (!listener) throw std::invalid_argument("ISocketListener listener");
}

AsyncSocket::~AsyncSocket() { Close(); }

void AsyncSocket::Connect(std::shared_ptr<ServerAddress> address) {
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

bool AsyncSocket::IsConnected() const { return socket_ && socket_->connected.load(); }

void AsyncSocket::SetNoDelay(bool nodelay) {
  if (!socket_) return;
  std::lock_guard<std::mutex> lock(socket_->socketMutex);
  socket_->noDelay = nodelay;
  if (socket_->connected) {
    std::error_code ignored;
    socket_->socket.set_option(asio::ip::tcp::no_delay(nodelay), ignored);
  }
}

void AsyncSocket::Close() {
  std::shared_ptr<Connection> c = std::move(socket_);
  socket_.reset();
  if (!c) return;
  std::error_code ec;
  {
    std::lock_guard<std::mutex> lock(c->socketMutex);
    c->closed = true;
    c->connected = false;
    if (c->socket.is_open()) {
      std::error_code ignored;
      c->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      c->socket.close(ec);
    }
  }
  c->CutGate();
  if (ec) listener_->OnException(ToInt(TcpEventType::ON_EXCEPTION), TcpError::FromCode(ec));
}

// The first Send while no write is in flight hands the writing to the I/O thread; the
// Sends that follow before it runs, a frame's worth usually, only queue and go out in
// its one gathered write.
void AsyncSocket::Send(CacheBuffer::Buffer data, int32_t length) {
  const std::shared_ptr<Connection>& c = socket_;
  auto packet = MakeSendPacket(*listener_, c != nullptr, std::move(data), length);
  if (!packet) return;
  c->sendQueue.Enqueue(std::move(packet));
  if (!c->writing.exchange(true))
    asio::post(NetworkIo::Context(), c->Bind(c->postMemory, [self = c] { self->StartWrite(); }));
}

}  // namespace QuonCore::Network
