// The session protocol: the package decoder on its own, then whole sessions against the
// local game server, on a clean and on a lossy link.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "UdpTestSupport.h"
#include "app/GameUdpServer.h"
#include "network/SessionPackage.h"
#include "network/UdpClientWrapper.h"

using namespace QuonCore::Network;
using namespace QuonTest;
using QuonApp::GameUdpServer;

namespace {

// Renders bytes index to index + length - 1 as two upper-case hex digits each, high half first, so
// 0xAC becomes "AC" and a length of 0 gives an empty string. The slice must lie inside `data`, as
// nothing here checks it.
std::string Hex(const std::vector<uint8_t>& data, int32_t index, int32_t length) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int32_t i = index; i < index + length; ++i) {
    out += digits[data[static_cast<size_t>(i)] >> 4];
    out += digits[data[static_cast<size_t>(i)] & 15];
  }
  return out;
}

std::string Text(const std::vector<uint8_t>& data, int32_t index, int32_t length) {
  return std::string(data.begin() + index, data.begin() + index + length);
}

// The view borrows the string's bytes. A temporary argument, as in the queue-bound test below,
// therefore lasts only to the end of the statement that makes it.
std::span<const uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Builds type 1, a three-byte big-endian body length and the JSON. Only the lowest length byte is
// filled, so `json` must stay within 255 bytes; the successful handshake below is 36 bytes long.
Bytes HandshakePackage(const std::string& json) {
  Bytes p = {1, 0, 0, static_cast<uint8_t>(json.size())};
  p.insert(p.end(), json.begin(), json.end());
  return p;
}

// Every callback of a wrapper, described as text, in arrival order.
void Record(UdpClientWrapper::Handlers& h, Collected<std::string>& into, bool asText = false) {
  // std::to_string prints six decimals, so a heartbeat of 1.5 is recorded as "1.500000" and the
  // expected strings must spell it that way.
  h.m_OnHandshake = [&into](const HandshakeResponseData& d) {
    into.Add("handshake code=" + std::to_string(d.code) + " heartbeat=" + std::to_string(d.sys.heartbeat));
  };
  h.m_OnKick = [&into] { into.Add("kick"); };
  // The callback receives a whole buffer and the place of the payload in it, so only the slice
  // from `index` on is recorded.
  h.m_OnReponse = [&into, asText](int32_t id, const std::vector<uint8_t>& data, int32_t index, int32_t length) {
    into.Add("response " + std::to_string(id) + " " + (asText ? Text(data, index, length) : Hex(data, index, length)));
  };
  h.m_OnPush = [&into, asText](uint16_t route, int32_t frame, int32_t sign, const std::vector<uint8_t>& data,
                               int32_t index, int32_t length) {
    into.Add("push " + std::to_string(route) + " " + std::to_string(frame) + " " + std::to_string(sign) + " " +
             (asText ? Text(data, index, length) : Hex(data, index, length)));
  };
}

// In these packages the byte after the four-byte header holds the kind: 4 is a response and 6 a
// push, whose low bit (7) adds frame and sign. Response ids come in groups of seven bits, lowest
// first: 0xAC 0x02 is 44 + 2 * 128 = 300. The push route is big-endian, 0x01 0x02 being 258, and
// the four 9s after it do not show up in the callback.
TEST(UdpClientWrapperDecode, PackagesBecomeCallbacks) {
  const struct {
    const char* name;
    Bytes package;
    std::vector<std::string> calls;
  } cases[] = {
      {"response", {4, 0, 0, 5, 4, 0xAC, 0x02, 0x78, 0x79}, {"response 300 7879"}},
      {"response, empty payload", {4, 0, 0, 2, 4, 0x05}, {"response 5 "}},
      {"response id 0", {4, 0, 0, 3, 4, 0x00, 0x78}, {}},
      {"response id unterminated", {4, 0, 0, 3, 4, 0x80, 0x80}, {}},
      {"response kind with other bits", {4, 0, 0, 3, 0xF5, 0x01, 0x78}, {"response 1 78"}},
      {"push with frame and sign",
       {4, 0, 0, 0x10, 0x07, 0x01, 0x02, 9, 9, 9, 9, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE, 0xAA},
       {"push 258 7 -2 AA"}},
      {"push without", {4, 0, 0, 0x08, 0x06, 0x01, 0x02, 9, 9, 9, 9, 0xAA}, {"push 258 0 0 AA"}},
      {"push shorter than its route field", {4, 0, 0, 0x04, 0x06, 0x01, 0x02, 9}, {}},
      {"framed push shorter than frame and sign", {4, 0, 0, 0x0A, 0x07, 1, 2, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"request kind from the server", {4, 0, 0, 0x08, 0x00, 0x01, 0x01, 0x02, 0, 0, 0, 3}, {}},
      {"data without a flag byte", {4, 0, 0, 0}, {}},
      {"declared body longer than the bytes", {4, 0, 0, 9, 4, 0x01, 0x78}, {}},
      {"handshake",
       HandshakePackage(R"({"code":200,"sys":{"heartbeat":1.5}})"),
       {"handshake code=200 heartbeat=1.500000"}},
      {"handshake that is not a record", HandshakePackage("[1,2]"), {}},
      {"handshake that is not JSON", HandshakePackage("{\"code\":"), {}},
      {"kick", {5, 0, 0, 0}, {"kick"}},
      {"heartbeat", {3, 0, 0, 0}, {"heartbeat reply"}},
      {"handshake ack", {2, 0, 0, 0}, {}},
      {"unknown type", {7, 0, 0, 0}, {}},
      {"three bytes", {5, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected<std::string> calls;
    UdpClientWrapper::Handlers h;
    Record(h, calls);
    UdpClientWrapper::Decode(c.package, static_cast<int32_t>(c.package.size()), h,
                             [&] { calls.Add("heartbeat reply"); });
    // Comparing the whole list also proves silence: a case with no expected calls fails if any
    // callback or heartbeat reply happens.
    EXPECT_EQ(calls.Items(), c.calls);
  }
  // Without callbacks nothing is called, and a heartbeat is still answered.
  UdpClientWrapper::Handlers none;
  int replies = 0;
  // A response with id 1, a kick and a heartbeat. The first two meet unset handlers and must pass
  // quietly, so the final count of 1 comes from the heartbeat alone.
  for (const Bytes& p : {Bytes{4, 0, 0, 3, 4, 1, 0}, Bytes{5, 0, 0, 0}, Bytes{3, 0, 0, 0}}) {
    UdpClientWrapper::Decode(p, static_cast<int32_t>(p.size()), none, [&] { ++replies; });
  }
  EXPECT_EQ(replies, 1);
}

class UdpSession : public NetworkFixture {
 protected:
  // Must run before Connect, which reads `port`. The heartbeat option is overwritten whatever the
  // caller passed, which is why handshakes in these tests report 0.000000.
  void Start(GameUdpServer::Options options = {}) {
    options.heartbeatSeconds = 0;
    server = std::make_unique<GameUdpServer>(options);
    port = server->Start();
    ASSERT_NE(port, 0);
  }
  // Clients are closed before their server stops. `server` is null when a test ends before Start
  // created it.
  void TearDown() override {
    NetworkFixture::TearDown();
    if (server) server->Stop();
  }

  // A wrapper on a fresh conversation and port, with the fast settings, recording its
  // callbacks (payloads as text) into `calls`, which outlives the client's threads.
  std::unique_ptr<UdpClientWrapper> Connect() {
    auto w = std::make_unique<UdpClientWrapper>();
    w->RandomConv();
    w->RandomLocalPort();
    // The same four numbers RawKcpPeer gives ikcp_nodelay, where they mean no-delay mode, a 10 ms
    // update interval, fast resend after two skipped acknowledgements and no congestion window.
    w->SetKcpNoDelay(1, 10, 2, 1);
    w->SetKcpWndSize(256, 256);
    UdpClientWrapper::Handlers h;
    // The lambdas refer to the fixture's `calls` and not to the local `h`, so they stay valid
    // after this function returns.
    Record(h, calls, true);
    w->SetOnHandshake(h.m_OnHandshake);
    w->SetOnKick(h.m_OnKick);
    w->SetOnResponse(h.m_OnReponse);
    w->SetOnPush(h.m_OnPush);
    w->SetServerAddress(Loopback(port));
    return w;
  }

  static void Request(UdpClientWrapper& w, const std::string& text, uint16_t route, int32_t id) {
    w.Request({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, static_cast<int32_t>(text.size()), route, 1,
              id);
  }

  static HandshakeData Hello() {
    HandshakeData d;
    d.sys.platform = "android";
    d.sys.libVersion = "1.0.0";
    d.sys.clientBuildNumber = "1";
    d.sys.clientVersion = "1.0.0";
    return d;
  }

  std::unique_ptr<GameUdpServer> server;
  uint16_t port = 0;
  Collected<std::string> calls;
};

// Waits for `calls` to hold `n` entries; bounded.
bool Await(const Collected<std::string>& calls, size_t n, int seconds = 10) {
  // More than `n` entries also satisfies the wait, so a test that needs an exact count has to
  // compare the size itself.
  return WaitUntil([&] { return calls.Size() >= n; }, std::chrono::seconds(seconds));
}

TEST_F(UdpSession, AWholeSessionAgainstTheLocalServer) {
  GameUdpServer::Options o;
  o.handshakeCode = 200;
  Start(o);
  auto w = Connect();
  ASSERT_GE(w->client()->conv(), 1u);
  ASSERT_LE(w->client()->conv(), 9999999u);
  ASSERT_GE(w->client()->localPort(), 10000);

  w->Handshake(Hello());
  ASSERT_TRUE(Await(calls, 1));
  EXPECT_EQ(calls.Items()[0], "handshake code=200 heartbeat=0.000000");
  // Sent only after the handshake answer was recorded; the server counts this acknowledgement, and
  // the end of the test expects exactly one.
  w->HandshakeAck();

  // Arguments that send nothing, then one of each request kind.
  Request(*w, "x", 0, 1);
  Request(*w, "x", GameUdpServer::ROUTE_ECHO, -1);
  // Refused because the stated length of 2 exceeds the single byte given. The calls around it fail
  // on route 0, a negative id and an empty notify body.
  w->Request(Bytes{1}, 2, GameUdpServer::ROUTE_ECHO, 1, 1);
  w->Notify(Bytes{}, 0, 9, 1);
  Request(*w, "ping", GameUdpServer::ROUTE_ECHO, 300);
  // The server echoes the request as response 301 first, then pushes f0 and f1 on route 77. Frames
  // count from 1 and the sign is the frame's bitwise complement: ~1 = -2 and ~2 = -3.
  Request(*w, R"({"count":2,"frame":true,"route":77,"payload":"f"})", GameUdpServer::ROUTE_PUSH, 301);
  // Without "route" and "frame" the push arrives on route 100 with frame and sign 0.
  Request(*w, R"({"count":1,"payload":"p"})", GameUdpServer::ROUTE_PUSH, 302);
  const std::string note = "note";
  w->Notify({reinterpret_cast<const uint8_t*>(note.data()), note.size()}, 4, 55, 2);
  Request(*w, "split", GameUdpServer::ROUTE_SPLIT_ECHO, 303);
  // Larger than any single UDP datagram can be, so it must be cut up and joined again in both
  // directions.
  const std::string big(100000, 'b');
  Request(*w, big, GameUdpServer::ROUTE_ECHO, 304);
  Request(*w, "beat", GameUdpServer::ROUTE_HEARTBEAT, 305);
  // One handshake, six responses (300 to 305) and four pushes (f0, f1, p0 and the echoed note)
  // make 11.
  ASSERT_TRUE(Await(calls, 11));
  const std::vector<std::string> expected = {
      "handshake code=200 heartbeat=0.000000",
      "response 300 ping",
      "response 301 " + std::string(R"({"count":2,"frame":true,"route":77,"payload":"f"})"),
      "push 77 1 -2 f0",
      "push 77 2 -3 f1",
      "response 302 " + std::string(R"({"count":1,"payload":"p"})"),
      "push 100 0 0 p0",
      "push 55 0 0 note",
      "response 303 split",
      "response 304 " + big,
      "response 305 beat",
  };
  auto got = calls.Items();
  ASSERT_EQ(got.size(), expected.size());
  // Only the first 200 characters are compared, which keeps a failure from printing the
  // 100000-byte body; entry 9 is compared in full afterwards.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i].substr(0, 200), expected[i].substr(0, 200)) << i;
  EXPECT_EQ(got[9], expected[9]);
  // The server's heartbeat was answered exactly once.
  ASSERT_TRUE(WaitUntil([&] { return server->stats().heartbeats >= 1; }));
  Request(*w, "last", GameUdpServer::ROUTE_KICK, 306);
  // Response 306 and the kick follow the 11 entries already received.
  ASSERT_TRUE(Await(calls, 13));
  EXPECT_EQ(calls.Items().back(), "kick");
  const auto stats = server->stats();
  EXPECT_EQ(stats.heartbeats, 1u);
  EXPECT_EQ(stats.handshakeAcks, 1u);
  // Ids 300 to 306 make seven requests.
  EXPECT_EQ(stats.requests, 7u) << "the refused requests never reached the server";
  EXPECT_EQ(stats.notifies, 1u);
  EXPECT_EQ(stats.malformed, 0u);
  EXPECT_FALSE(w->IsSocketError());
}

TEST_F(UdpSession, NothingIsLostOrReorderedOnALossyLink) {
  GameUdpServer::Options o;
  // One datagram in five is dropped and some are delayed out of order; the fixed seed gives the
  // random choices the same start on each run.
  o.dropRate = 0.2;
  o.delayMs = 5;
  o.reorderRate = 0.3;
  o.seed = 99;
  Start(o);
  auto w = Connect();
  w->Handshake(Hello());
  ASSERT_TRUE(Await(calls, 1, 20));
  w->HandshakeAck();
  std::vector<std::string> expected;
  for (int i = 1; i <= 100; ++i) {
    // Body sizes vary from a few dozen bytes to 3000, the longest being i = 81 with 81 * 37 = 2997
    // dots after "m81", so short and multi-datagram messages mix.
    const std::string body = "m" + std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 3000), '.');
    Request(*w, body, GameUdpServer::ROUTE_ECHO, i);
    expected.push_back("response " + std::to_string(i) + " " + body);
  }
  Request(*w, R"({"count":100,"frame":true,"route":9,"payload":"q"})", GameUdpServer::ROUTE_PUSH, 101);
  expected.push_back("response 101 " + std::string(R"({"count":100,"frame":true,"route":9,"payload":"q"})"));
  for (int i = 0; i < 100; ++i) {
    // The first line is "push 9 1 -2 q0": frames start at 1 while payload numbers start at 0.
    expected.push_back("push 9 " + std::to_string(i + 1) + " " + std::to_string(~(i + 1)) + " q" + std::to_string(i));
  }
  // 100 echoes, the push request's own response and 100 pushes, plus the handshake that is erased
  // before comparing: 202 entries.
  ASSERT_TRUE(Await(calls, expected.size() + 1, 40)) << calls.Size();
  auto got = calls.Items();
  got.erase(got.begin());
  EXPECT_TRUE(got == expected);
  // Guards the test itself: without a dropped datagram the order check would prove nothing about
  // loss.
  EXPECT_GT(server->stats().datagramsDropped, 0u);
}

TEST_F(UdpSession, MadeUpConversationsDoNotKeepRealClientsOut) {
  GameUdpServer::Options o;
  o.maxSessions = 8;
  Start(o);
  RawKcpPeer flood(1);
  flood.set_peer(port);
  for (uint32_t conv = 1000; conv < 1020; ++conv) {  // a window probe each: valid KCP, no handshake
    // A bare 24-byte KCP header. The conversation id goes first in little-endian order, so 1000 is
    // E8 03 00 00; byte 4 is the command and byte 6 the low byte of the advertised window.
    Bytes probe(IKCP_OVERHEAD, 0);
    for (int i = 0; i < 4; ++i) probe[static_cast<size_t>(i)] = static_cast<uint8_t>(conv >> (8 * i));
    probe[4] = IKCP_CMD_WASK;
    probe[6] = 32;
    flood.SendRaw(probe);
  }
  // `sessions` counts the conversations opened so far and reaches 20, while `liveSessions` must
  // stay within the limit of 8.
  ASSERT_TRUE(WaitUntil([&] { return server->stats().sessions >= 20; })) << server->stats().sessions;
  EXPECT_LE(server->stats().liveSessions, 8u);
  auto w = Connect();
  w->Handshake(Hello());
  ASSERT_TRUE(Await(calls, 1));
  EXPECT_EQ(calls.Items()[0], "handshake code=200 heartbeat=0.000000");
}

TEST_F(UdpSession, PushesAreMadeAsTheClientAcknowledgesThemWithinTheQueueBound) {
  GameUdpServer::Options o;
  o.maxQueuedBytes = 64 << 10;
  Start(o);
  RawKcpPeer peer(4242);
  peer.set_peer(port);
  peer.Send(*SessionPackage::Make(SessionPackage::TYPE_HANDSHAKE, Span(Hello().ToJson())));
  const std::string request = R"({"count":2000,"payload":")" + std::string(1000, 'x') + "\"}";
  peer.Send(*SessionPackage::Request(Span(request), GameUdpServer::ROUTE_PUSH, 1, 7));
  // Nothing acknowledged yet: the server holds its bound of pushes, not all 2000.
  ASSERT_TRUE(WaitUntil([&] { return server->stats().peakQueuedBytes >= o.maxQueuedBytes; }));
  // The bound may be overshot by a little: 65536 + 4500 = 70036 bytes at most, against about 2 MB
  // for all the pushes.
  EXPECT_LE(server->stats().peakQueuedBytes, o.maxQueuedBytes + 3 * 1500);
  // Acknowledged, every push comes, in order.
  std::vector<Bytes> got;
  // Pumping inside the condition sends the acknowledgements that let the server go on. The 2002
  // messages are the handshake answer, the request's response and 2000 pushes.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (Bytes& m : peer.Pump(20)) got.push_back(std::move(m));
        return got.size() >= 2002;
      },
      std::chrono::seconds(60)))
      << got.size();
  // Each push payload ends with its number, counted from 0, so the last of 2000 ends in "1999".
  const std::string last(got.back().end() - 4, got.back().end());
  EXPECT_EQ(last, "1999");
  EXPECT_LE(server->stats().peakQueuedBytes, o.maxQueuedBytes + 3 * 1500);
}

TEST_F(UdpSession, ConversationIdsAndPortsAreNotHandedOutTwice) {
  std::set<uint32_t> convs;
  std::set<int32_t> ports;
  std::vector<std::unique_ptr<UdpClientWrapper>> wrappers;
  for (int i = 0; i < 20; ++i) {
    auto w = std::make_unique<UdpClientWrapper>();
    const uint32_t before = w->client()->conv();
    w->RandomConv();
    w->RandomLocalPort();
    EXPECT_NE(w->client()->conv(), before);
    convs.insert(w->client()->conv());
    ports.insert(w->client()->localPort());
    // Keeps all twenty wrappers alive together, so their ids and ports must differ while in use at
    // the same time.
    wrappers.push_back(std::move(w));
  }
  EXPECT_EQ(convs.size(), 20u);
  EXPECT_EQ(ports.size(), 20u);
  // The sets are sorted, so checking the first and last element checks the range of all of them.
  EXPECT_GE(*ports.begin(), 10000);
  EXPECT_LE(*ports.rbegin(), 59999);
  EXPECT_GE(*convs.begin(), 1u);
  EXPECT_LE(*convs.rbegin(), 9999999u);
}

}  // namespace
