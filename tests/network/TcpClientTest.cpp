#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TcpTestSupport.h"
#include "app/GameTcpServer.h"
#include "engine/core/Clock.h"
#include "network/AsyncSocket.h"
#include "network/ProtocolParser.h"
#include "network/SyncSocket.h"
#include "network/TcpClient.h"

using namespace QuonCore::Network;
using QuonApp::GameTcpServer;
using QuonTest::Ev;
using QuonTest::Msg;
using QuonTest::PumpFor;
using QuonTest::PumpUntil;
using QuonTest::TcpRecord;
using QuonTest::TcpRecorder;
using namespace std::chrono_literals;

namespace {

// Matched against the error text of a send made without a connection, so it must stay byte for
// byte equal to the client's own wording.
constexpr const char* kNotConnected = "未与服务器建立连接";

// The manager is set up and released for each test, so clients and queued events don't carry over
// from one test to the next.
struct TcpClientTest : ::testing::Test {
  void SetUp() override { NetworkMgr::Init(); }
  void TearDown() override { NetworkMgr::Release(); }

  // A client with a recorder, connected to `port`; fails the test when it does not connect.
  std::shared_ptr<TcpClient> Connected(bool useSync, uint16_t port, bool encrypted = false) {
    // The recorder is attached before Connect so that CONNECT_SUCCESS is recorded as the first
    // event. The wait is for a count of exactly 1 in the shared recorder, so this can serve one
    // client per test. The checks are EXPECT because ASSERT can't be used in a function that
    // returns a value.
    auto client = TcpClient::Create(useSync);
    client->set_encrypted(encrypted);
    recorder.Attach(*client);
    client->Connect(QuonTest::LoopbackAddress(port));
    EXPECT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::CONNECT_SUCCESS) == 1; }));
    EXPECT_TRUE(client->IsConnected());
    return client;
  }

  void SendText(TcpClient& client, const std::string& text) {
    client.Send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                static_cast<int32_t>(text.size()));
  }

  // As a fixture member it is destroyed after TearDown, so it is still there for callbacks while
  // NetworkMgr::Release runs.
  TcpRecorder recorder;
};

// Both drivers, each speaking to the server with scrambling off and on.
struct Wire {
  bool useSync;
  bool scrambled;
};
// Test names may hold only letters and digits here and must be unique: {false, true} becomes
// "AsyncScrambled".
std::string WireName(const ::testing::TestParamInfo<Wire>& info) {
  return std::string(info.param.useSync ? "Sync" : "Async") + (info.param.scrambled ? "Scrambled" : "Plain");
}
struct TcpClientWireTest : TcpClientTest, ::testing::WithParamInterface<Wire> {};

}  // namespace

TEST_P(TcpClientWireTest, EchoesAndPushesArriveWholeAndInOrder) {
  GameTcpServer server({.scramble = GetParam().scrambled});
  const uint16_t port = server.Start();
  auto client = Connected(GetParam().useSync, port, GetParam().scrambled);
  client->SetNoDelay(true);
  // Lifts the default limit of 20 events per frame, so that delivery pacing plays no part in this
  // test.
  client->set_maxProcess(1000);
  // Bodies larger than a read and than the largest pooled buffer, and a single byte.
  std::string large(60000, '\0');
  // The pattern repeats only after 256 bytes (7, 38, 69 and so on, wrapping), so a chunk that is
  // lost, doubled or swapped at most offsets changes the comparison.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + 7);
  const std::string bodies[] = {"hello", "push 3", "x", large, std::string(1, '\0'), "bye"};
  for (const auto& b : bodies) SendText(*client, b);
  // The server echoes each body, and "push 3" is followed by three numbered pushes before the next
  // echo: 1 connect, 6 echoes and 3 pushes make 10 records.
  const std::vector<TcpRecord> expected = {Ev(TcpEventType::CONNECT_SUCCESS),
                                           Msg("hello"),
                                           Msg("push 3"),
                                           Msg("push 1/3"),
                                           Msg("push 2/3"),
                                           Msg("push 3/3"),
                                           Msg("x"),
                                           Msg(large),
                                           Msg(std::string(1, '\0')),
                                           Msg("bye")};
  ASSERT_TRUE(PumpUntil([&] { return recorder.records.size() >= expected.size(); }));
  EXPECT_EQ(recorder.records, expected);
}

// Thousands of sends in one go, more than one gathered write holds by count and by
// bytes: the server must read exactly the frames Pack makes of them, in send order.
TEST_P(TcpClientWireTest, ManySendsAtOnceLeaveAsExactlyTheirFramesInOrder) {
  std::vector<std::string> bodies;
  for (int i = 0; i < 4000; ++i) {
    // Each 97th body is large and the rest are 1 to 400 bytes: i = 0 gives 30000 bytes, i = 1
    // gives 38, i = 97 gives 30097. Small bodies strain the count limit of a write, large ones its
    // byte limit.
    std::string body(i % 97 == 0 ? 30000 + i : 1 + i * 37 % 400, '\0');
    for (size_t k = 0; k < body.size(); ++k) body[k] = static_cast<char>(i * 131 + k * 7);
    bodies.push_back(std::move(body));
  }
  // A separate parser builds the reference stream. Its scrambling flag must match the client's,
  // since the comparison is on raw wire bytes and not on decoded bodies.
  ProtocolParser framer;
  framer.set_isEncrypted(GetParam().scrambled);
  std::vector<uint8_t> expected;
  for (const auto& b : bodies) {
    PooledBytes frame =
        framer.Pack(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()), static_cast<int32_t>(b.size()));
    // Only the first `length` bytes belong to the frame, as the pooled buffer can be longer. They
    // are copied before Recycle, after which the buffer may be reused.
    expected.insert(expected.end(), frame.data.begin(), frame.data.begin() + frame.length);
    QuonCore::CacheBuffer::Recycle(frame.data);
  }
  // `wire` and `read` are declared before the server because its handler refers to them. The
  // handler sets the atomic flag after filling `wire`, so once the test sees true it can compare
  // the bytes without a race.
  std::vector<uint8_t> wire(expected.size());
  std::atomic<bool> read{false};
  QuonTest::RawServer raw([&](asio::ip::tcp::socket& s) {
    std::error_code ec;
    // Blocks until the whole buffer is full or an error occurs, so a stream that is too short
    // leaves `read` false and the wait below times out.
    asio::read(s, asio::buffer(wire), ec);
    read = !ec;
  });
  auto client = Connected(GetParam().useSync, raw.port(), GetParam().scrambled);
  for (const auto& b : bodies) SendText(*client, b);
  ASSERT_TRUE(PumpUntil([&] { return read.load(); }, 30s));
  EXPECT_TRUE(wire == expected) << "the bytes on the wire differ from the frames of the sends";
  EXPECT_EQ(recorder.CountOf(TcpEventType::SEND_FAIL), 0u);
}

// A peer that stops reading: the completion-callback driver keeps every send, however
// many wait, and writes them all once the peer reads again.
TEST_F(TcpClientTest, AsyncSendsWaitForAPeerThatStoppedReadingAndNoneIsLost) {
  const std::string body(1000, 'm');
  constexpr int kSends = 20000;  // more than any fixed queue of the driver would hold
  std::vector<uint8_t> wire(kSends * (body.size() + 2));
  std::atomic<bool> sent{false}, read{false};
  QuonTest::RawServer raw([&](asio::ip::tcp::socket& s) {
    while (!sent.load()) std::this_thread::yield();
    std::error_code ec;
    asio::read(s, asio::buffer(wire), ec);
    read = !ec;
  });
  auto client = Connected(false, raw.port());
  for (int i = 0; i < kSends; ++i) SendText(*client, body);
  sent = true;
  const bool allRead = PumpUntil([&] { return read.load(); }, 60s);
  client->Release();
  NetworkMgr::Update();  // closes the client: a read still waiting for bytes ends
  ASSERT_TRUE(allRead);
  std::vector<uint8_t> expected;
  for (int i = 0; i < kSends; ++i) {
    const std::vector<uint8_t> frame = QuonTest::RawFrame(body);
    expected.insert(expected.end(), frame.begin(), frame.end());
  }
  EXPECT_TRUE(wire == expected) << "the bytes on the wire differ from the frames of the sends";
  EXPECT_EQ(recorder.CountOf(TcpEventType::SEND_FAIL), 0u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TcpClientWireTest,
                         ::testing::Values(Wire{false, false}, Wire{false, true}, Wire{true, false}, Wire{true, true}),
                         WireName);

struct TcpClientDriverTest : TcpClientTest, ::testing::WithParamInterface<bool> {};

TEST_P(TcpClientDriverTest, APeerThatClosesIsReportedOnceAndSendsThenFail) {
  GameTcpServer server({});
  auto client = Connected(GetParam(), server.Start());
  SendText(*client, "last words");
  // The server answers this body by closing instead of echoing it, which is why no Msg("close") is
  // expected.
  SendText(*client, "close");
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::ON_DISCONNECT) == 1; }));
  // The wait above ends at the first disconnect; these extra frames give a second one time to show
  // up.
  PumpFor(100ms);
  EXPECT_EQ(recorder.records, (std::vector<TcpRecord>{Ev(TcpEventType::CONNECT_SUCCESS), Msg("last words"),
                                                      Ev(TcpEventType::ON_DISCONNECT)}));
  EXPECT_FALSE(client->IsConnected());
  SendText(*client, "anyone?");
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::SEND_FAIL) == 1; }));
  EXPECT_NE(recorder.records.back().data.find(kNotConnected), std::string::npos);
}

// The peer resets the connection while a long run of frames is queued and being
// written: the failure is reported, the connection is said lost once, and the frames
// behind the failed write are not written to anything.
TEST_P(TcpClientDriverTest, AWriteThatFailsMidBatchIsReported) {
  QuonTest::RawServer raw([](asio::ip::tcp::socket& s) {
    std::vector<uint8_t> some(1024);
    std::error_code ignored;
    asio::read(s, asio::buffer(some), ignored);
    // Lingering with a zero timeout makes close drop the connection with a reset instead of an
    // orderly shutdown, so it has to be set before the close.
    s.set_option(asio::socket_base::linger(true, 0), ignored);
    s.close(ignored);
  });
  auto client = Connected(GetParam(), raw.port());
  const std::string big(60000, 'q');
  // About 12 MB is queued while the peer reads just 1024 bytes, so plenty is still unsent when the
  // reset comes.
  for (int i = 0; i < 200; ++i) SendText(*client, big);
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::ON_DISCONNECT) == 1; }, 30s));
  PumpFor(100ms);
  EXPECT_EQ(recorder.CountOf(TcpEventType::ON_DISCONNECT), 1u);
  EXPECT_EQ(recorder.CountOf(TcpEventType::ON_MESSAGE), 0u);
  // The write fails, or the receive side saw the reset first and ended the connection
  // under it; either is reported before or with the disconnect, never as success.
  const size_t sendFails = recorder.CountOf(TcpEventType::SEND_FAIL);
  // The drivers name a failed receive differently: RECV_FAIL from the synchronous one,
  // ON_EXCEPTION from the asynchronous one.
  const size_t recvFails = recorder.CountOf(GetParam() ? TcpEventType::RECV_FAIL : TcpEventType::ON_EXCEPTION);
  EXPECT_GE(sendFails + recvFails, 1u);
  if (!GetParam()) {
    EXPECT_GE(sendFails, 1u);  // the completion of the failed write reports it
  }
  for (const auto& r : recorder.records) {
    if (r.type == ToInt(TcpEventType::SEND_FAIL)) {
      // Two texts are allowed: the system error of a write that failed, or the not-connected text
      // for a send that found the connection already gone.
      EXPECT_TRUE(r.data.rfind("  asio.system:", 0) == 0 || r.data.find(kNotConnected) != std::string::npos) << r;
    }
  }
  EXPECT_FALSE(client->IsConnected());
  // How many sends failed depends on timing, so the last check counts from here instead of
  // expecting a fixed total.
  const size_t before = recorder.CountOf(TcpEventType::SEND_FAIL);
  SendText(*client, "after");
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::SEND_FAIL) == before + 1; }));
  EXPECT_NE(recorder.records.back().data.find(kNotConnected), std::string::npos);
}

TEST_P(TcpClientDriverTest, AClientReconnectsOnAFreshStream) {
  // The first server leaves half a frame behind before it closes.
  QuonTest::RawServer raw([](asio::ip::tcp::socket& s) { QuonTest::RawServer::Write(s, {0, 50, 'h', 'a'}); });
  GameTcpServer server({});
  const uint16_t port = server.Start();
  auto client = TcpClient::Create(GetParam());
  recorder.Attach(*client);
  // The bytes 0, 50 announce a body of 50, of which two arrive. If they outlived the reconnect,
  // the next server's bytes would be taken as the missing 48 and "again" would never appear as a
  // message.
  client->Connect(QuonTest::LoopbackAddress(raw.port()));
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::ON_DISCONNECT) == 1; }));
  client->Connect(QuonTest::LoopbackAddress(port));
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::CONNECT_SUCCESS) == 2; }));
  SendText(*client, "again");
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::ON_MESSAGE) == 1; }));
  EXPECT_EQ(recorder.records.back(), Msg("again"));
}

TEST_P(TcpClientDriverTest, OddFramesFromTheWire) {
  // Empty frames are skipped; a frame split inside its length field waits for the rest.
  QuonTest::RawServer raw([](asio::ip::tcp::socket& s) {
    // Lengths are two bytes, high byte first. The first write ends with a lone 0, and the 5 that
    // opens the second write completes it to length 5 for "three".
    std::vector<uint8_t> bytes{0, 0};
    for (const char* b : {"one", "two"}) {
      auto f = QuonTest::RawFrame(b);
      bytes.insert(bytes.end(), f.begin(), f.end());
      bytes.insert(bytes.end(), {0, 0});
    }
    bytes.push_back(0);
    QuonTest::RawServer::Write(s, bytes);
    // Without the pause both writes could reach the client in one read, and the split length field
    // would go untested.
    std::this_thread::sleep_for(20ms);
    QuonTest::RawServer::Write(s, {5, 't', 'h', 'r', 'e', 'e'});
    std::this_thread::sleep_for(20ms);
  });
  auto client = TcpClient::Create(GetParam());
  recorder.Attach(*client);
  client->Connect(QuonTest::LoopbackAddress(raw.port()));
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::ON_DISCONNECT) == 1; }));
  EXPECT_EQ(recorder.records, (std::vector<TcpRecord>{Ev(TcpEventType::CONNECT_SUCCESS), Msg("one"), Msg("two"),
                                                      Msg("three"), Ev(TcpEventType::ON_DISCONNECT)}));
}

TEST_P(TcpClientDriverTest, SendProblemsBecomeSendFailEvents) {
  GameTcpServer server({});
  const uint16_t port = server.Start();
  // This client never connects, and has its own recorder so that its failure doesn't mix with
  // those of the connected one.
  auto idle = TcpClient::Create(GetParam());
  TcpRecorder idleRecorder;
  idleRecorder.Attach(*idle);
  SendText(*idle, "too early");
  auto client = Connected(GetParam(), port);
  // One byte more than a two-byte length field can express (65535).
  const std::string big(65536, 'b');
  client->Send({}, 0);
  SendText(*client, big);
  // Claims four bytes of a three-byte span, which is refused as a bad source and not as a bad
  // size.
  client->Send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("abc"), 3), 4);
  ASSERT_TRUE(
      PumpUntil([&] { return recorder.CountOf(TcpEventType::SEND_FAIL) == 3 && !idleRecorder.records.empty(); }));
  ASSERT_EQ(idleRecorder.records.size(), 1u);
  EXPECT_EQ(idleRecorder.records[0],
            (TcpRecord{ToInt(TcpEventType::SEND_FAIL), std::string("  std::logic_error  ") + kNotConnected}));
  // The empty and the oversized body give the same text: the figures in it are fixed and don't
  // reflect the size that was sent.
  const std::string paramError = "传入的参数错误，无法生成网络包: data -1 length 0";
  const std::vector<TcpRecord> expected = {Ev(TcpEventType::CONNECT_SUCCESS),
                                           {ToInt(TcpEventType::SEND_FAIL), "  std::invalid_argument  " + paramError},
                                           {ToInt(TcpEventType::SEND_FAIL), "  std::invalid_argument  " + paramError},
                                           {ToInt(TcpEventType::SEND_FAIL), "  std::invalid_argument  srcData"}};
  EXPECT_EQ(recorder.records, expected);
  // The connection is unharmed.
  SendText(*client, "still here");
  ASSERT_TRUE(PumpUntil([&] { return recorder.CountOf(TcpEventType::ON_MESSAGE) == 1; }));
}

TEST_P(TcpClientDriverTest, ABurstIsDeliveredAtMostMaxProcessPerFrameInOrder) {
  GameTcpServer server({});
  auto client = Connected(GetParam(), server.Start());
  SendText(*client, "push 100");
  std::vector<size_t> perFrame;
  ASSERT_TRUE(PumpUntil([&] {
    // Samples the running total at each check of the wait, so the differences between neighbours
    // show how much was delivered in between. The end is at 102: connect, echo and 100 pushes.
    perFrame.push_back(recorder.records.size());
    return recorder.records.size() == 102;
  }));
  std::vector<TcpRecord> expected = {Ev(TcpEventType::CONNECT_SUCCESS), Msg("push 100")};
  for (int i = 1; i <= 100; ++i) expected.push_back(Msg(GameTcpServer::PushBody(i, 100)));
  EXPECT_EQ(recorder.records, expected);
  // Starts at 1 because Connected has already seen CONNECT_SUCCESS. The remaining 101 events at 20
  // a frame need at least 6 frames, as 5 frames carry only 100.
  size_t before = 1, framesWithDelivery = 0;
  for (size_t count : perFrame) {
    EXPECT_LE(count - before, 20u);
    framesWithDelivery += count > before ? 1 : 0;
    before = count;
  }
  EXPECT_GE(framesWithDelivery, 6u);
}

TEST_P(TcpClientDriverTest, AFailedConnectIsReported) {
  auto client = TcpClient::Create(GetParam());
  recorder.Attach(*client);
  client->Connect(QuonTest::LoopbackAddress(QuonTest::ClosedPort()));
  // The completion-callback driver also reports its receive chain failing to start.
  const size_t expectedCount = GetParam() ? 1 : 2;
  ASSERT_TRUE(PumpUntil([&] { return recorder.records.size() >= expectedCount; }));
  // Gives a surplus event time to arrive before the exact count is checked.
  PumpFor(50ms);
  ASSERT_EQ(recorder.records.size(), expectedCount);
  EXPECT_EQ(recorder.records[0].type, ToInt(TcpEventType::CONNECT_FAIL));
  // A socket-level error: "  {kind}:{code}  {text}".
  const std::string refused =
      "  asio.system:" + std::to_string(static_cast<int>(asio::error::connection_refused)) + "  ";
  EXPECT_EQ(recorder.records[0].data.rfind(refused, 0), 0u) << recorder.records[0].data;
  if (!GetParam()) {
    EXPECT_EQ(recorder.records[1],
              (TcpRecord{ToInt(TcpEventType::ON_EXCEPTION), std::string("  std::logic_error  ") + kNotConnected}));
  }
  EXPECT_FALSE(client->IsConnected());
}

TEST_P(TcpClientDriverTest, AnAddressThatResolvesToNothingFailsTheConnect) {
  auto client = TcpClient::Create(GetParam());
  recorder.Attach(*client);
  // The resolver is shared by all addresses, so the outcome is kept in `failed` and the resolver
  // restored before anything is asserted; an ASSERT on the wait would return early and leave it in
  // place for later tests.
  ServerAddress::SetResolver([](const std::string&) { return std::vector<ServerAddress::Address>(); });
  auto address = std::make_shared<ServerAddress>();
  address->AddIpOrDomain("name.invalid");
  address->AddPort(80);
  client->Connect(address);
  const bool failed = PumpUntil([&] { return recorder.CountOf(TcpEventType::CONNECT_FAIL) == 1; });
  ServerAddress::SetResolver(nullptr);
  EXPECT_TRUE(failed);
}

TEST_P(TcpClientDriverTest, ReleaseStopsDeliveryAndTheNextUpdateClosesTheClient) {
  GameTcpServer server({});
  auto client = Connected(GetParam(), server.Start());
  SendText(*client, "push 50");
  // No frame runs between the send and the release, so none of the echo and 50 pushes can have
  // been delivered yet.
  client->Release();
  PumpFor(100ms);
  EXPECT_EQ(recorder.records.size(), 1u);  // CONNECT_SUCCESS only
  EXPECT_FALSE(client->IsConnected());
  EXPECT_FALSE(client->encrypted());
  // Connecting a released client is quietly ignored: it neither throws nor connects.
  EXPECT_NO_THROW(client->Connect(QuonTest::LoopbackAddress(server.port())));
  EXPECT_FALSE(client->IsConnected());
  EXPECT_TRUE(PumpUntil([&] { return server.connectionCount() == 0; }));
}

// A loop that sleeps in WaitForEvents instead of polling: each thing the socket threads
// queue ends its wait (a lost wake-up would hold it for the whole timeout).
TEST_P(TcpClientDriverTest, WaitForEventsWakesForWhatTheSocketThreadsQueue) {
  GameTcpServer server({});
  auto client = Connected(GetParam(), server.Start());
  for (const char* body : {"one", "two", "three"}) {
    SendText(*client, body);
    // A notification may come late for an event the last Update already took, so a
    // wait can end once more than needed; never fewer.
    while (recorder.records.back() != Msg(body)) {
      ASSERT_TRUE(NetworkMgr::WaitForEvents(120s)) << "no wake-up for " << body;
      NetworkMgr::Update();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TcpClientDriverTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Async"; });

TEST_F(TcpClientTest, WaitForEventsEndsForANotificationSinceTheLastUpdate) {
  NetworkMgr::Update();
  EXPECT_FALSE(NetworkMgr::WaitForEvents(0us));
  // From another thread, before or during the wait.
  std::thread notifier([] { NetworkMgr::NotifyEvents(); });
  EXPECT_TRUE(NetworkMgr::WaitForEvents(120s));
  notifier.join();
  EXPECT_TRUE(NetworkMgr::WaitForEvents(0us)) << "no Update has seen the notification yet";
  NetworkMgr::Update();
  EXPECT_FALSE(NetworkMgr::WaitForEvents(0us));
}

TEST_F(TcpClientTest, ArgumentErrorsAreRaised) {
  auto client = TcpClient::Create(false);
  auto noPort = std::make_shared<ServerAddress>();
  noPort->AddIpOrDomain("127.0.0.1");
  // A null address and one without a port are refused alike, by an exception from Connect itself
  // and not by a later event.
  for (const auto& address : {std::shared_ptr<ServerAddress>(), noPort}) {
    try {
      client->Connect(address);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "ServerAddress serverAddress");
    }
  }
  // The unary plus turns each lambda into a plain function pointer; without it the two would have
  // different types and couldn't share one list.
  for (auto make : {+[] { AsyncSocket s(nullptr); }, +[] { SyncSocket s(nullptr); }}) {
    try {
      make();
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "ISocketListener listener");
    }
  }
}

TEST_F(TcpClientTest, PropertiesKeepTheirLimits) {
  auto client = TcpClient::Create(false);
  EXPECT_EQ(client->maxProcess(), 20);
  // Pairs of value set and value read back: anything below 1 is raised to 1, so a frame can always
  // deliver something.
  for (const auto& [set, read] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {-5, 1}, {1, 1}, {50, 50}}) {
    client->set_maxProcess(set);
    EXPECT_EQ(client->maxProcess(), read) << set;
  }
  EXPECT_FALSE(client->encrypted());
  client->set_encrypted(true);
  EXPECT_TRUE(client->encrypted());
  client->Close();
  EXPECT_FALSE(client->encrypted());
  // Close has cleared the flag, and from then on the setter has no effect.
  client->set_encrypted(true);
  EXPECT_FALSE(client->encrypted());
}

TEST_F(TcpClientTest, WithoutACallbackEventsAreDiscardedEachFrame) {
  GameTcpServer server({});
  const uint16_t port = server.Start();
  auto client = TcpClient::Create(false);
  client->set_maxProcess(100);
  client->Connect(QuonTest::LoopbackAddress(port));
  // With no callback there is no event to wait for, so the connection state is polled instead.
  ASSERT_TRUE(PumpUntil([&] { return client->IsConnected(); }));
  SendText(*client, "push 20");
  // The connect event, the echo and 20 pushes pass through here with nobody listening. Had they
  // been kept, they would precede "now" in the recorder.
  PumpFor(200ms);
  recorder.Attach(*client);
  SendText(*client, "now");
  ASSERT_TRUE(PumpUntil([&] { return !recorder.records.empty(); }));
  EXPECT_EQ(recorder.records, std::vector<TcpRecord>{Msg("now")});
}

TEST_F(TcpClientTest, ACallbackErrorIsLoggedAndDeliveryGoesOn) {
  GameTcpServer server({});
  const uint16_t port = server.Start();
  auto client = TcpClient::Create(false);
  QuonTest::LogCapture log;
  std::vector<TcpRecord> seen;
  client->SetCallback([&](int32_t type, std::span<const uint8_t> data, int32_t length) {
    seen.push_back({type, std::string(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(length))});
    // Throws after recording, so the failing event still counts: connect, echo, "push 1/2" and
    // "push 2/2" make the 4 awaited below.
    if (type == ToInt(TcpEventType::ON_MESSAGE) && seen.back().data == "push 1/2") throw std::runtime_error("boom");
  });
  client->Connect(QuonTest::LoopbackAddress(port));
  ASSERT_TRUE(PumpUntil([&] { return client->IsConnected(); }));
  SendText(*client, "push 2");
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen.back(), Msg("push 2/2"));
  bool logged = false;
  // The log text starts with the exception's message and a newline; what follows is not compared.
  for (const auto& m : log.Messages()) logged |= m.type == Engine::LogType::Error && m.text.rfind("boom\n", 0) == 0;
  EXPECT_TRUE(logged);
}

// The frame budget is a third of the frame time: a callback that takes 6 ms per event
// of a 33 ms frame lets two events through per frame.
TEST_F(TcpClientTest, DeliveryStopsWhenAThirdOfTheFrameBudgetIsSpent) {
  GameTcpServer server({});
  const uint16_t port = server.Start();
  auto client = TcpClient::Create(false);
  client->set_maxProcess(100);
  client->Connect(QuonTest::LoopbackAddress(port));
  ASSERT_TRUE(PumpUntil([&] { return client->IsConnected(); }));
  size_t delivered = 0;
  // Time moves only inside the callback, so the result doesn't depend on the machine's speed. A
  // third of 33 ms is 11 ms: after one event 6 ms are spent and another may go, after two it is 12
  // ms and delivery stops.
  Engine::ManualClock clock;
  client->SetCallback([&](int32_t type, std::span<const uint8_t>, int32_t) {
    if (type == ToInt(TcpEventType::ON_MESSAGE)) ++delivered;
    clock.AdvanceMilliseconds(6);
  });
  SendText(*client, "push 9");
  std::this_thread::sleep_for(300ms);  // the echo and the pushes queue up meanwhile
  Engine::Clock::SetBackend(&clock);
  std::vector<size_t> perFrame;
  // Ten messages are due, the echo and nine pushes. The limit of 100 frames keeps a stalled
  // delivery from looping forever.
  for (int frame = 0; frame < 100 && delivered < 10; ++frame) {
    const size_t before = delivered;
    NetworkMgr::Update();
    perFrame.push_back(delivered - before);
    std::this_thread::sleep_for(1ms);
  }
  // Must come before `clock` goes out of scope, as the backend is held by pointer.
  Engine::Clock::SetBackend(nullptr);
  EXPECT_EQ(delivered, 10u);
  EXPECT_EQ(*std::max_element(perFrame.begin(), perFrame.end()), 2u);
}
