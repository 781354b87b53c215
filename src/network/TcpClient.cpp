/*
 * Joins a socket driver, a frame parser and a user callback into one client connection. Send packs
 * data into a frame for the driver; in the other direction OnReceive cuts the incoming bytes into
 * messages. Those messages, like connection events and errors, wait in recvQueue until Update
 * hands them to the callback, so the driver's calls only queue. Close must end the driver before
 * the parser goes, because OnReceive uses the parser.
 */
#include "TcpClient.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "AsyncSocket.h"
#include "NetworkMgr.h"
#include "ServerAddress.h"
#include "SyncSocket.h"
#include "core/GameTime.h"
#include "diagnostics/Debuger.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"

namespace QuonCore::Network {
namespace {

constexpr const char* kNotConnected = "未与服务器建立连接";
constexpr const char* kRecvQueueFull = "TcpClient接收队列已满，网络包进入队列失败";

}  // namespace

// The client is created inside a shared_ptr because Release calls shared_from_this, which needs
// such an owner.
std::shared_ptr<TcpClient> TcpClient::Create(bool useSync) {
  auto client = std::make_shared<TcpClient>(Token{}, useSync);
  NetworkMgr::AddSocket(client);
  return client;
}

TcpClient::TcpClient(Token, bool useSync) {
  if (useSync) {
    socket = std::make_unique<SyncSocket>(this);
  } else {
    socket = std::make_unique<AsyncSocket>(this);
  }
  parser = std::make_unique<ProtocolParser>();
}

// The driver goes first: its threads may be inside this object's listener calls.
TcpClient::~TcpClient() { Close(); }

void TcpClient::Connect(std::shared_ptr<ServerAddress> serverAddress) {
  if (!socket) return;
  // Thrown before anything is closed, so a bad address leaves the current connection running.
  if (!ServerAddress::IsValid(serverAddress)) throw std::invalid_argument("ServerAddress serverAddress");
  // Bytes left from the earlier connection would garble the new stream.
  socket->Close();
  // The reset follows the driver's Close so that a read still in progress cannot add old bytes to
  // the cleared stream.
  parser->ResetStream();
  socket->Connect(std::move(serverAddress));
}

bool TcpClient::IsConnected() const { return socket && socket->IsConnected(); }

// An empty function removes the callback; Update then still takes and recycles events, but calls
// nothing.
void TcpClient::SetCallback(Callback value) {
  callback = value ? std::make_shared<const Callback>(std::move(value)) : nullptr;
}

// Failures found here are not thrown: they become SEND_FAIL events, which the callback sees in a
// later Update.
void TcpClient::Send(std::span<const uint8_t> srcData, int32_t srcLength) {
  if (!IsConnected()) {
    CatchException(TcpError::Logic(kNotConnected), ToInt(TcpEventType::SEND_FAIL), {});
    return;
  }
  PooledBytes frame;
  try {
    frame = parser->Pack(srcData, srcLength);
  } catch (const std::exception& e) {
    CatchException(TcpError::FromException(e), ToInt(TcpEventType::SEND_FAIL), {});
    return;
  }
  if (!frame || frame.data.size() < static_cast<size_t>(frame.length)) {
    // A size of -1 means there is no buffer: an empty or oversized body is reported as "data -1
    // length 0".
    const long long size = frame.data.empty() ? -1 : static_cast<long long>(frame.data.size());
    CacheBuffer::Recycle(frame.data);
    CatchException(TcpError::InvalidArgument("传入的参数错误，无法生成网络包: data " + std::to_string(size) +
                                             " length " + std::to_string(frame.length)),
                   ToInt(TcpEventType::SEND_FAIL), {});
    return;
  }
  socket->Send(std::move(frame.data), frame.length);
}

void TcpClient::SetNoDelay(bool noDelay) {
  if (socket) socket->SetNoDelay(noDelay);
}

void TcpClient::Release() {
  // Set first, so when the callback itself calls Release, the running Update stops after the
  // current event.
  m_WaitClose = true;
  NetworkMgr::DelSocket(shared_from_this());
}

bool TcpClient::encrypted() const { return parser && parser->isEncrypted(); }

void TcpClient::set_encrypted(bool value) {
  if (parser) parser->set_isEncrypted(value);
}

float TcpClient::Update() {
  if (m_WaitClose) return 0;
  // Nothing to deliver costs no clock read: a frame loop polls far more often than
  // messages arrive. The unlocked count spares the socket thread the lock.
  if (takenAt_ == takenCount_ && recvQueue.Count() == 0) return 0;
  const int64_t start = Engine::Clock::NowTicks();
  // About a third of the frame time: a frameTime of 30 gives 9.9, which is passed after 99,000
  // ticks at 0.0001 each. The check comes after a delivery, so even a budget of 0 lets one event
  // through.
  const double budget = 0.33 * GameTime::frameTime();
  for (int32_t i = 0; i < m_MaxProcess && !m_WaitClose; ++i) {
    if (takenAt_ == takenCount_) {
      if (recvQueue.Count() == 0) break;
      takenAt_ = 0;
      // Events are taken in batches to lock the queue less often. With 5 deliveries left of
      // m_MaxProcess, at most 5 are taken. If the budget ends the loop early, the rest stay in
      // taken_ and the next Update starts with them, which keeps the order.
      takenCount_ = recvQueue.DequeueMany(taken_.data(), std::min(kTakeBatch, m_MaxProcess - i));
      if (takenCount_ == 0) break;
    }
    // The index moves on before the call, so a callback that calls Close leaves this event alone
    // and recycles only those after it.
    std::unique_ptr<TcpEvent> e = std::move(taken_[static_cast<size_t>(takenAt_++)]);
    // Held for the call: the callback may replace itself.
    if (const std::shared_ptr<const Callback> cb = callback) {
      try {
        (*cb)(e->eventType, e->data, e->length);
      } catch (const std::exception& ex) {
        // An exception from the callback costs only its own event: it is logged, the event is
        // recycled and the loop goes on.
        Util::Debuger::LogError(std::string(ex.what()) + "\n" + Engine::Log::CaptureStack());
      } catch (...) {
        Util::Debuger::LogError("unknown exception\n" + Engine::Log::CaptureStack());
      }
    }
    TcpEvent::Recycle(std::move(e));
    if (static_cast<double>(Engine::Clock::NowTicks() - start) * 0.0001 > budget) break;
  }
  return static_cast<float>(static_cast<double>(Engine::Clock::NowTicks() - start) * 0.0001);
}

// Can be called again, as the destructor does after an explicit Close, since the members it ended
// are reset. The queue is drained last so that events the driver reports while closing are
// recycled too.
void TcpClient::Close() {
  if (socket) {
    socket->Close();
    socket.reset();
  }
  if (parser) {
    parser->Close();
    parser.reset();
  }
  callback.reset();
  for (; takenAt_ < takenCount_; ++takenAt_) TcpEvent::Recycle(std::move(taken_[static_cast<size_t>(takenAt_)]));
  std::unique_ptr<TcpEvent> e;
  while (recvQueue.Dequeue(e)) TcpEvent::Recycle(std::move(e));
}

void TcpClient::OnEvent(int32_t eventType) { AddEventCall(eventType, {}, 0); }

void TcpClient::OnException(int32_t eventType, const TcpError& e) { CatchException(e, eventType, {}); }

void TcpClient::OnReceive(const uint8_t* data, int32_t length) {
  if (data == nullptr || length <= 0 || !parser) return;
  // The messages of one read reach the queue together, under one lock.
  std::array<std::unique_ptr<TcpEvent>, kTakeBatch> events;
  size_t count = 0;
  auto flush = [&] {
    const int32_t stored = recvQueue.EnqueueMany(events.data(), static_cast<int32_t>(count));
    if (stored > 0) NetworkMgr::NotifyEvents();
    // Whatever did not fit is dropped: with 5 events and 3 stored, indexes 3 and 4 are recycled
    // and logged.
    for (size_t i = static_cast<size_t>(stored); i < count; ++i) {
      TcpEvent::Recycle(std::move(events[i]));
      Util::Debuger::LogErrorInMainThread(kRecvQueueFull);
    }
    count = 0;
  };
  try {
    parser->Receive(std::span<const uint8_t>(data, static_cast<size_t>(length)), length);
    // Stops at the first incomplete frame, whose bytes stay in the parser until a later read
    // completes it.
    for (PooledBytes body = parser->Unpack(); body; body = parser->Unpack()) {
      auto e = TcpEvent::Get();
      e->eventType = ToInt(TcpEventType::ON_MESSAGE);
      e->data = std::move(body.data);
      e->length = body.length;
      events[count++] = std::move(e);
      // Flushing a full array sets count back to 0, so the next message does not land past its
      // end.
      if (count == events.size()) flush();
    }
  } catch (const std::exception& e) {
    // Messages unpacked before the failure are queued ahead of the error event, in the order they
    // arrived.
    flush();
    CatchException(TcpError::FromException(e), ToInt(TcpEventType::ON_EXCEPTION), {});
    return;
  }
  flush();
}

void TcpClient::CatchException(const TcpError& ex, int32_t eventType, std::string_view msg) {
  const std::string text = ex.EventText(msg);
  CacheBuffer::Buffer bytes = CacheBuffer::Get(static_cast<int32_t>(text.size()));
  // No terminating zero is copied, so a reader must go by the event's length.
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
  AddEventCall(eventType, std::move(bytes), static_cast<int32_t>(text.size()));
}

void TcpClient::AddEventCall(int32_t eventType, CacheBuffer::Buffer data, int32_t length) {
  auto e = TcpEvent::Get();
  e->eventType = eventType;
  e->data = std::move(data);
  e->length = length;
  // A full queue drops the event whatever its type, leaving only the log line.
  if (!recvQueue.Enqueue(std::move(e))) {
    TcpEvent::Recycle(std::move(e));
    Util::Debuger::LogErrorInMainThread(kRecvQueueFull);
    return;
  }
  NetworkMgr::NotifyEvents();
}

}  // namespace QuonCore::Network
