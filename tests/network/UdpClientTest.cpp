// UdpClient against a bare KCP peer on loopback: argument checks, conversation
// registry, binding, traffic, reassembly of session packages, release.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "UdpTestSupport.h"
#include "network/NetworkMgr.h"
#include "network/UdpClient.h"

using namespace QuonCore::Network;
using namespace QuonTest;

namespace {

// A port that was free a moment ago.
uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The zeroed address and port ask the kernel for an unused port on the wildcard address;
  // getsockname reads back which one it chose.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// Tests whether a port is free by binding it on the wildcard address and closing it at once.
// SO_REUSEADDR is not set, so a socket that still holds the port makes the bind fail and the
// answer false.
bool CanBind(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Builds a package of type 4: the type byte, the body length as three big-endian bytes, then the
// payload filled with one value. For a payload of 20000 (0x4E20) the header is 4, 0, 0x4E, 0x20
// and the whole is 20004 bytes. resize only adds bytes behind the header, so the header stays.
Bytes DataPackage(size_t payload, uint8_t fill) {
  Bytes p = {4, static_cast<uint8_t>(payload >> 16), static_cast<uint8_t>(payload >> 8), static_cast<uint8_t>(payload)};
  p.resize(4 + payload, fill);
  return p;
}

// Joins a client to a collector of what it delivers. NetworkFixture::TearDown releases NetworkMgr,
// which closes the client while got still exists, so a callback on another thread does not write
// to a destroyed collector.
class UdpClientTest : public NetworkFixture {
 protected:
  static constexpr uint32_t kConv = 4242;
  std::shared_ptr<UdpClient> client;
  Collected<Bytes> got;

  void SetUp() override {
    NetworkFixture::SetUp();
    client = UdpClient::Create();
    client->SetCallback(
        [this](const Bytes& data, int32_t length) { got.Add(Bytes(data.begin(), data.begin() + length)); });
  }

  // Conversation, local port and server address; the peer learns the client's port
  // from a first message.
  void Attach(RawKcpPeer& peer, uint32_t conv = kConv) {
    client->SetKcpConv(conv);
    client->SetKcpNoDelay(1, 10, 2, 1);
    ASSERT_FALSE(client->SetLocalAddress(0).has_value());
    client->SetServerAddress(Loopback(peer.port()));
    ASSERT_TRUE(WaitUntil([&] { return client->serverPort() == peer.port(); }));
    EXPECT_EQ(client->serverIp(), "127.0.0.1");
    // A type 3 package with an empty body. The peer drops its own output until a first datagram
    // shows it the client's port, so the client has to speak first.
    const Bytes hello = {3, 0, 0, 0};
    client->Send(hello, 4);
    std::vector<Bytes> first;
    ASSERT_TRUE(WaitUntil([&] {
      for (auto& m : peer.Pump(5)) first.push_back(std::move(m));
      return !first.empty();
    }));
    // KCP delivers in order, so a message queued before this one would turn up here instead.
    EXPECT_EQ(first.front(), hello);
  }

  // Pumps the peer until the client has collected `count` packages.
  bool PumpUntil(RawKcpPeer& peer, size_t count, int ms = 5000) {
    // The peer has no thread of its own: it acknowledges and retransmits while Pump runs, so the
    // wait must keep pumping. count is the total since the test began, not the number of new
    // packages.
    return WaitUntil(
        [&] {
          peer.Pump(2);
          return got.Size() >= count;
        },
        std::chrono::milliseconds(ms));
  }
};

TEST_F(UdpClientTest, SendRefusesMissingDataAndBadLengths) {
  client->SetKcpConv(kConv);
  const Bytes data(8, 1);
  EXPECT_THROW(client->Send(std::span<const uint8_t>(), 4), std::invalid_argument);
  try {
    client->Send(std::span<const uint8_t>(), 4);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "data");
  }
  // Zero, negative, and one more than the 8 bytes that data holds.
  for (int32_t length : {0, -1, 9}) {
    SCOPED_TRACE(length);
    try {
      client->Send(data, length);
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "length");
    }
  }
  // Nothing was queued: the first message a peer sees is the attach hello.
  RawKcpPeer peer(kConv);
  Attach(peer);
}

TEST_F(UdpClientTest, ConversationIdsResolveToTheirClientAndTheSameIdKeepsTheConversation) {
  client->SetKcpConv(kConv);
  EXPECT_EQ(UdpClient::FindClient(kConv), client);
  const Bytes early = DataPackage(3, 0xE1);
  client->Send(early, static_cast<int32_t>(early.size()));  // waits: no endpoint yet
  // Setting the id it already has must not start a new conversation, or the message queued above
  // would be lost.
  client->SetKcpConv(kConv);
  EXPECT_EQ(client->conv(), kConv);

  RawKcpPeer peer(kConv);
  client->SetLocalAddress(0);
  client->SetServerAddress(Loopback(peer.port()));
  std::vector<Bytes> seen;
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& m : peer.Pump(5)) seen.push_back(std::move(m));
    return !seen.empty();
  }));
  EXPECT_EQ(seen.front(), early) << "the same id kept the queued message";

  client->SetKcpConv(kConv + 1);
  EXPECT_EQ(UdpClient::FindClient(kConv), nullptr);
  EXPECT_EQ(UdpClient::FindClient(kConv + 1), client);
}

TEST_F(UdpClientTest, SetLocalAddressBindsOnceAndReportsFailures) {
  const uint16_t port = FreePort();
  EXPECT_EQ(client->SetLocalAddress(port), std::nullopt);
  EXPECT_EQ(client->SetLocalAddress(port), std::nullopt) << "already bound to that port";
  // FreePort cannot return the same port here, as the client still holds it, so this asks for a
  // real change. The refusal comes back as text and not as an exception.
  const auto rebind = client->SetLocalAddress(FreePort());
  ASSERT_TRUE(rebind.has_value());
  EXPECT_FALSE(rebind->empty());

  auto other = UdpClient::Create();
  const auto taken = other->SetLocalAddress(port);
  ASSERT_TRUE(taken.has_value()) << "a port in use cannot be shared";
  EXPECT_EQ(*taken, std::string(std::strerror(EADDRINUSE)));
}

TEST_F(UdpClientTest, TrafficFlowsBothWaysAndOnlyTheServerEndpointIsHeard) {
  RawKcpPeer peer(kConv);
  Attach(peer);
  // Same conversation, same address, another port: not the server.
  RawKcpPeer intruder(kConv);
  const Bytes request = DataPackage(2, 0xAB);
  client->Send(request, static_cast<int32_t>(request.size()));
  std::vector<Bytes> seen;
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& m : peer.Pump(5)) seen.push_back(std::move(m));
    return !seen.empty();
  }));
  EXPECT_EQ(seen.front(), request);

  // The intruder speaks first, on the conversation's first sequence number.
  intruder.set_peer(peer.peerPort());
  const Bytes forged = DataPackage(1, 0x66);
  // This message and the peer's first one both carry sequence number 0. Had the client taken the
  // forged one, KCP would discard the genuine one as a duplicate and got would hold the wrong
  // bytes.
  intruder.Send(forged);
  intruder.Pump(100);
  EXPECT_EQ(got.Size(), 0u);
  const Bytes genuine = DataPackage(1, 0x77);
  peer.Send(genuine);
  ASSERT_TRUE(PumpUntil(peer, 1));
  EXPECT_EQ(got.Items(), std::vector<Bytes>{genuine});
}

TEST_F(UdpClientTest, PackagesAreReassembledFromKcpMessages) {
  RawKcpPeer peer(kConv);
  Attach(peer);
  // 30 payload bytes and the header make 34, cut into 2, 18 and 14. The first cut falls inside the
  // length field, so the full size is unknown until the second piece comes, and then 20 of the 34
  // bytes are there.
  const Bytes whole = DataPackage(30, 0x5A);
  const Bytes heartbeat = {3, 0, 0, 0};
  peer.Send(Bytes(whole.begin(), whole.begin() + 2));
  peer.Send(Bytes(whole.begin() + 2, whole.begin() + 20));
  peer.Pump(60);
  EXPECT_EQ(got.Size(), 0u) << "two of three pieces";
  peer.Send(heartbeat);
  ASSERT_TRUE(PumpUntil(peer, 1));
  EXPECT_EQ(got.Items(), std::vector<Bytes>{heartbeat}) << "a whole package passes a waiting partial one";
  peer.Send(Bytes(whole.begin() + 20, whole.end()));
  ASSERT_TRUE(PumpUntil(peer, 2));
  EXPECT_EQ(got.Items(), (std::vector<Bytes>{heartbeat, whole}));
}

TEST_F(UdpClientTest, ContentThatCannotFormAPackageIsDroppedAndLaterPackagesForm) {
  RawKcpPeer peer(kConv);
  Attach(peer);
  const Bytes next = DataPackage(5, 0x11);
  struct Case {
    const char* name;
    Bytes junk;
  };
  // The first two have a length that fits, so their type alone rules them out. The third declares
  // 1 body byte and carries 2, the fourth declares none and carries 1. The cases share one
  // conversation, so leftovers of one would spoil the next.
  const Case cases[] = {
      {"a handshake ack", {2, 0, 0, 0}},
      {"an unknown type", {9, 0, 0, 1, 0}},
      {"longer than it declares", {4, 0, 0, 1, 0xAA, 0xBB}},
      {"a heartbeat with a body", {3, 0, 0, 0, 0}},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.Send(c.junk);
    // The 9 bytes go out as 3 and 6, so the good package needs reassembly too; a junk byte left
    // over would shift its header.
    peer.Send(Bytes(next.begin(), next.begin() + 3));
    peer.Send(Bytes(next.begin() + 3, next.end()));
    ASSERT_TRUE(PumpUntil(peer, ++expected));
    EXPECT_EQ(got.Items().back(), next);
  }
  EXPECT_EQ(got.Size(), expected);
}

TEST_F(UdpClientTest, AMessageLargerThanTheReadBufferIsDelivered) {
  RawKcpPeer peer(kConv);
  Attach(peer);
  const Bytes big = DataPackage(20000, 0x42);
  peer.Send(big);
  const Bytes after = DataPackage(1, 0x43);
  peer.Send(after);
  ASSERT_TRUE(PumpUntil(peer, 2));
  EXPECT_EQ(got.Items(), (std::vector<Bytes>{big, after}));
}

TEST_F(UdpClientTest, ReleaseEndsTheClientAtTheNextUpdate) {
  RawKcpPeer peer(kConv);
  const uint16_t port = FreePort();
  client->SetKcpConv(kConv);
  ASSERT_FALSE(client->SetLocalAddress(port).has_value());
  client->SetServerAddress(Loopback(peer.port()));
  ASSERT_TRUE(WaitUntil([&] { return client->serverPort() == peer.port(); }));
  NetworkMgr::Update();
  EXPECT_EQ(NetworkMgr::LiveCount(), 1u);

  // The test still holds its own shared_ptr, so the closed client can be called below after
  // NetworkMgr has let go of it.
  client->Release();
  NetworkMgr::Update();
  EXPECT_EQ(NetworkMgr::LiveCount(), 0u);
  EXPECT_EQ(UdpClient::FindClient(kConv), nullptr);
  EXPECT_EQ(client->serverPort(), 0);
  EXPECT_TRUE(CanBind(port)) << "the socket is closed";
  const Bytes late = DataPackage(1, 1);
  EXPECT_NO_THROW(client->Send(late, 5));
  client->SetKcpConv(kConv + 7);
  EXPECT_EQ(UdpClient::FindClient(kConv + 7), nullptr) << "a closed client takes no conversation";
}

TEST_F(UdpClientTest, TheConnectStepTakesTheFirstIpv4Candidate) {
  RawKcpPeer peer(kConv);
  // The peer listens on an IPv4 socket, so the client has to pass over ::1, which comes first, to
  // reach it.
  ServerAddress::SetResolver([](const std::string& host) {
    std::vector<ServerAddress::Address> out;
    if (host == "game.test") {
      out.push_back(asio::ip::make_address("::1"));
      out.push_back(asio::ip::make_address("127.0.0.1"));
    }
    return out;
  });
  auto noPort = std::make_shared<ServerAddress>();
  noPort->AddIpOrDomain("game.test");
  client->SetServerAddress(noPort);  // not valid: ignored
  auto address = std::make_shared<ServerAddress>();
  address->AddIpOrDomain("game.test");
  address->AddPort(peer.port());
  client->SetServerAddress(address);
  const bool chosen = WaitUntil([&] { return client->serverPort() == peer.port(); });
  // The resolver is set for ServerAddress as a whole, so it is put back before the assertion,
  // which could return from the test and leave it in place for later ones.
  ServerAddress::SetResolver(nullptr);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(client->serverIp(), "127.0.0.1");
}

}  // namespace
