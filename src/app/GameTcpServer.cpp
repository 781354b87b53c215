#include "GameTcpServer.h"

#include <algorithm>
#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/core/Log.h"
#include "network/ProtocolParser.h"

namespace QuonApp {
namespace {

using asio::ip::tcp;
using QuonCore::Network::ProtocolParser;

constexpr size_t kReadSize = 65536;
constexpr size_t kMaxFrame = 2 + 65535;

// "push {index}/{count}" into `out`; returns its length.
int32_t WritePushBody(char* out, size_t size, int32_t index, int32_t count) {
  char* end = out + size;
  char* p = out;
  for (char c : GameTcpServer::PUSH_REQUEST) *p++ = c;
  p = std::to_chars(p, end, index).ptr;
  *p++ = '/';
  p = std::to_chars(p, end, count).ptr;
  return static_cast<int32_t>(p - out);
}

// N of a "push N" request within 1..maxPush, else 0.
int32_t PushCount(std::string_view text, int32_t maxPush) {
  if (text.substr(0, GameTcpServer::PUSH_REQUEST.size()) != GameTcpServer::PUSH_REQUEST) return 0;
  const std::string_view digits = text.substr(GameTcpServer::PUSH_REQUEST.size());
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole rest must be digits: "push 3" gives 3, while "push 3x" stops before the end and
  // "push " has no number, so both give 0 and are merely echoed.
  if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > maxPush) return 0;
  return n;
}

}  // namespace

class Session;

struct GameTcpServer::Impl {
  Impl(const Options& o, std::atomic<int32_t>& count, std::atomic<uint64_t>& peak)
      : options(o), connections(count), peakHeld(peak) {}
  void Accept();
  void Remove(const std::shared_ptr<Session>& session);
  void CloseAll();

  Options options;
  std::atomic<int32_t>& connections;
  std::atomic<uint64_t>& peakHeld;
  asio::io_context context;
  tcp::acceptor acceptor{context};
  asio::steady_timer retry{context};
  // The set owns the open sessions; a handler still pending holds its own reference, so a session
  // can outlive its removal.
  std::set<std::shared_ptr<Session>> sessions;  // I/O thread only
};

// One client connection; every member runs on the server's I/O thread. Bodies are
// read in place from the parser's stream and answers are framed straight into an
// output buffer, so the server shares no pool with the clients it serves.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(GameTcpServer::Impl& server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {
    parser_.set_isEncrypted(server_.options.scramble);
  }

  void Start() {
    std::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    ReadMore();
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    std::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    // The temporary from shared_from_this keeps the session alive while the set drops its
    // reference.
    server_.Remove(shared_from_this());
  }

 private:
  // What waits and what is being written count together: a client that does not read
  // holds at most about HIGH_WATER of output (plus a frame and a small spare buffer).
  bool Full() const { return out_.size() + sending_.size() >= GameTcpServer::HIGH_WATER; }

  // Answers what has arrived, in request order, while the output has room: pushes
  // still owed come before any later request.
  void Pump() {
    // Each round first pays the owed pushes, then takes one request. When output fills up in the
    // middle of "push N", pushNext_ remembers the place and OnWrite resumes there.
    for (;;) {
      while (pushNext_ <= pushTotal_ && !Full()) {
        char body[48];
        const int32_t n = WritePushBody(body, sizeof body, pushNext_++, pushTotal_);
        Append(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body), static_cast<size_t>(n)));
      }
      if (pushNext_ <= pushTotal_ || closing_ || Full()) break;
      // The view points into the parser's stream, so Handle must be done with it before the next
      // Receive.
      const std::span<const uint8_t> body = parser_.UnpackView();
      if (body.empty()) break;
      Handle(body);
    }
    Flush();
    ReadMore();
  }

  void Handle(std::span<const uint8_t> body) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (text == GameTcpServer::CLOSE_REQUEST) {
      // Pump stops at closing_, so requests behind the "close" stay unanswered.
      closing_ = true;
      return;
    }
    Append(body);
    if (const int32_t n = PushCount(text, server_.options.maxPush); n > 0) {
      pushNext_ = 1;
      pushTotal_ = n;
    }
  }

  // One frame at the end of the output.
  void Append(std::span<const uint8_t> body) {
    const size_t at = out_.size();
    const auto n = static_cast<int32_t>(body.size());
    // Grown by hand: doubling past HIGH_WATER would hold twice what the bound says.
    if (at + 2 + body.size() > out_.capacity()) {
      out_.reserve(
          std::max(at + 2 + body.size(), std::min(2 * out_.capacity(), GameTcpServer::HIGH_WATER + kMaxFrame)));
    }
    out_.resize(at + 2 + body.size());
    const uint64_t held = out_.capacity() + sending_.capacity();
    if (held > server_.peakHeld.load()) server_.peakHeld.store(held);
    ProtocolParser::WriteLength(out_.data(), static_cast<int32_t>(at), n);
    std::memcpy(out_.data() + at + 2, body.data(), body.size());
    if (server_.options.scramble && n > 1) ProtocolParser::Encrypt(out_, static_cast<int32_t>(at + 2), n);
  }

  void ReadMore() {
    if (closed_ || closing_ || reading_ || pushNext_ <= pushTotal_ || Full()) return;
    reading_ = true;
    // The captured self keeps the session and readBuffer_ alive until the handler has run.
    socket_.async_read_some(asio::buffer(readBuffer_),
                            [self = shared_from_this()](const std::error_code& ec, size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(const std::error_code& ec, size_t n) {
    reading_ = false;
    if (closed_) return;
    if (ec) {
      Close();
      return;
    }
    parser_.Receive(std::span<const uint8_t>(readBuffer_.data(), n), static_cast<int32_t>(n));
    Pump();
  }

  void Flush() {
    if (writing_ || closed_) return;
    if (out_.empty()) {
      if (closing_) Close();
      return;
    }
    // Swapping leaves sending_ untouched for the whole write, while new frames gather in out_.
    out_.swap(sending_);
    writing_ = true;
    asio::async_write(socket_, asio::buffer(sending_),
                      [self = shared_from_this()](const std::error_code& ec, size_t) { self->OnWrite(ec); });
  }

  void OnWrite(const std::error_code& ec) {
    writing_ = false;
    // A small buffer is kept for the next round; a large one goes, so that what an idle
    // connection holds follows what it owes.
    if (sending_.capacity() > kReadSize) {
      std::vector<uint8_t>().swap(sending_);
    } else {
      sending_.clear();
    }
    if (closed_) return;
    if (ec) {
      Close();
      return;
    }
    Pump();
  }

  GameTcpServer::Impl& server_;
  tcp::socket socket_;
  ProtocolParser parser_;
  std::array<uint8_t, kReadSize> readBuffer_{};
  std::vector<uint8_t> out_;      // frames waiting for the next write
  std::vector<uint8_t> sending_;  // frames of the write in flight
  int32_t pushNext_ = 1;          // pushes pushNext_..pushTotal_ still owed
  int32_t pushTotal_ = 0;
  bool reading_ = false;
  bool writing_ = false;
  bool closing_ = false;  // a "close" request came: close once the output is written
  bool closed_ = false;
};

void GameTcpServer::Impl::Accept() {
  acceptor.async_accept([this](const std::error_code& ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors and the like: try again shortly rather than spin.
      retry.expires_after(std::chrono::milliseconds(10));
      retry.async_wait([this](const std::error_code& waitError) {
        if (!waitError) Accept();
      });
      return;
    }
    if (sessions.size() >= static_cast<size_t>(std::max(options.maxConnections, 0))) {
      std::error_code ignored;
      socket.close(ignored);  // full: the newcomer is turned away, the others keep their answers
      Accept();
      return;
    }
    auto session = std::make_shared<Session>(*this, std::move(socket));
    sessions.insert(session);
    connections.fetch_add(1);
    session->Start();
    Accept();
  });
}

void GameTcpServer::Impl::Remove(const std::shared_ptr<Session>& session) {
  // The count drops only if the session was still in the set, so it cannot drop twice.
  if (sessions.erase(session) > 0) connections.fetch_sub(1);
}

void GameTcpServer::Impl::CloseAll() {
  std::error_code ignored;
  acceptor.close(ignored);
  retry.cancel();
  // Close erases from `sessions`, so the loop walks a copy.
  const auto open = sessions;
  for (const auto& s : open) s->Close();
}

std::string GameTcpServer::PushBody(int32_t index, int32_t count) {
  char body[48];
  return std::string(body, static_cast<size_t>(WritePushBody(body, sizeof body, index, count)));
}

GameTcpServer::GameTcpServer(Options options) : options_(std::move(options)) {}

GameTcpServer::~GameTcpServer() { Stop(); }

uint16_t GameTcpServer::Start() {
  if (impl_) throw std::logic_error("GameTcpServer already started");
  auto impl = std::make_shared<Impl>(options_, connections_, peakHeld_);
  const tcp::endpoint endpoint(asio::ip::make_address(options_.host), options_.port);
  impl->acceptor.open(endpoint.protocol());
  impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl->acceptor.bind(endpoint);
  impl->acceptor.listen();
  port_ = impl->acceptor.local_endpoint().port();
  impl->Accept();
  impl_ = impl;
  thread_ = std::thread([impl] {
    for (;;) {
      try {
        impl->context.run();
        return;
      } catch (const std::exception& e) {
        Engine::Log::Error(std::string("game server (tcp): ") + e.what());
      }
    }
  });
  return port_;
}

void GameTcpServer::Stop() {
  if (!impl_) return;
  auto impl = impl_;
  asio::post(impl->context, [impl] { impl->CloseAll(); });
  // run() returns once CloseAll has closed everything and the aborted handlers have finished.
  if (thread_.joinable()) thread_.join();
  impl_.reset();
}

}  // namespace QuonApp
