/*
 * Checks how ServerAddress collects hosts and ports, sorts IPv4 literals from names, and turns
 * them into a list of addresses to connect to. Adding only fills the lists; Query resolves the
 * names and makes the result available through addresses(). The resolver is shared by the whole
 * class, so FakeDns replaces it for as long as it lives and the lookup test needs no network. The
 * last two tests use the platform's own resolver for localhost and the NetworkMgr helpers that
 * rewrite IPv4 addresses for IPv6-only networks.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "network/NetworkMgr.h"
#include "network/ServerAddress.h"

using QuonCore::Network::NetworkMgr;
using QuonCore::Network::ServerAddress;
using Address = ServerAddress::Address;

namespace {

// Name resolution from a table, counting lookups per name.
struct FakeDns {
  // The resolver captures this object, so a FakeDns must stay where it was built while it is
  // installed.
  FakeDns() {
    ServerAddress::SetResolver([this](const std::string& host) {
      ++lookups[host];
      auto it = table.find(host);
      // An unknown name gives an empty list, not an error, and its lookup is counted like the
      // others.
      return it == table.end() ? std::vector<Address>() : it->second;
    });
  }
  // Replaces the resolver before the tables it refers to are destroyed.
  ~FakeDns() { ServerAddress::SetResolver(nullptr); }
  std::map<std::string, std::vector<Address>> table;
  std::map<std::string, int> lookups;
};

std::vector<std::string> Texts(const std::vector<Address>& addresses) {
  std::vector<std::string> out;
  for (const auto& a : addresses) out.push_back(a.to_string());
  return out;
}

}  // namespace

TEST(ServerAddressTest, AddPortKeepsOnlyNewPortsFrom1To65534) {
  struct Case {
    int32_t port;
    bool kept;
  } cases[] = {{0, false}, {-1, false}, {65535, false}, {70000, false}, {1, true}, {65534, true}, {80, true}};
  for (const auto& c : cases) {
    ServerAddress address;
    // Each port is added twice, so a size of 1 shows both that it was accepted and that the repeat
    // was dropped. Port 65535 is refused although it fits in 16 bits.
    address.AddPort(c.port);
    address.AddPort(c.port);
    EXPECT_EQ(address.portList().size(), c.kept ? 1u : 0u) << c.port;
  }
}

TEST(ServerAddressTest, RepeatsAreIgnoredAndLiteralsAreSeparatedFromNames) {
  ServerAddress address;
  for (const char* text :
       {"10.0.0.1", "10.0.0.1", "game.example", "game.example", "", "::1", "10.0.0.2.nip.example", "999.1.1.1"}) {
    address.AddIpOrDomain(text);
  }
  // Just the IPv4 literal is listed as an address. The IPv6 literal "::1" is kept with the names,
  // and the empty text appears in neither list.
  EXPECT_EQ(Texts(address.addrList()), (std::vector<std::string>{"10.0.0.1"}));
  // A name that merely contains a dotted quad, or one that does not parse, stays a name.
  EXPECT_EQ(address.domainList(),
            (std::vector<std::string>{"game.example", "::1", "10.0.0.2.nip.example", "999.1.1.1"}));
}

TEST(ServerAddressTest, OffIPv4LiteralsBecomeNat64Addresses) {
  ServerAddress address;
  address.set_isIPV4(false);
  address.AddIpOrDomain("1.2.3.4");
  ASSERT_EQ(address.addrList().size(), 1u);
  EXPECT_EQ(address.addrList()[0], asio::ip::make_address("64:ff9b::1.2.3.4"));
}

TEST(ServerAddressTest, IsValidNeedsAnAddressOrNameAndAPort) {
  ServerAddress empty, portOnly, nameOnly, literalAndPort, nameAndPort;
  portOnly.AddPort(80);
  nameOnly.AddIpOrDomain("game.example");
  literalAndPort.AddIpOrDomain("127.0.0.1");
  literalAndPort.AddPort(80);
  nameAndPort.AddIpOrDomain("game.example");
  nameAndPort.AddPort(80);
  // A null pointer counts as not valid. A name with a port is valid without a Query, so IsValid
  // does not promise that the name resolves.
  EXPECT_FALSE(ServerAddress::IsValid(static_cast<ServerAddress*>(nullptr)));
  EXPECT_FALSE(ServerAddress::IsValid(&empty));
  EXPECT_FALSE(ServerAddress::IsValid(&portOnly));
  EXPECT_FALSE(ServerAddress::IsValid(&nameOnly));
  EXPECT_TRUE(ServerAddress::IsValid(&literalAndPort));
  EXPECT_TRUE(ServerAddress::IsValid(&nameAndPort));
  // Without ports there is nothing to pick from, and port() gives 0.
  EXPECT_EQ(empty.port(), 0);
}

TEST(ServerAddressTest, PortPicksAmongThePortsAtRandom) {
  ServerAddress address;
  for (int32_t p : {8001, 8002, 8003}) address.AddPort(p);
  std::set<int32_t> seen;
  // The loop ends as soon as all three ports were seen. With even odds, 500 draws miss one of them
  // with a chance too small to matter.
  for (int i = 0; i < 500 && seen.size() < 3; ++i) seen.insert(address.port());
  EXPECT_EQ(seen, (std::set<int32_t>{8001, 8002, 8003}));
}

TEST(ServerAddressTest, QueryPutsLiteralsFirstThenEachNamesAddressesInOrder) {
  FakeDns dns;
  dns.table["game.example"] = {asio::ip::make_address("10.1.0.1"), asio::ip::make_address("10.1.0.2"),
                               asio::ip::make_address("fd00::3")};
  ServerAddress address;
  // No value before the first Query, which differs from a Query that found nothing.
  EXPECT_FALSE(address.addresses().has_value());
  for (const char* text : {"192.168.0.1", "game.example", "unknown.example", "192.168.0.2", "game.example"}) {
    address.AddIpOrDomain(text);
  }
  address.Query();
  ASSERT_TRUE(address.addresses().has_value());
  // Both literals come first although one was added after the names. The unknown name adds
  // nothing, and the IPv6 result is kept in the order the resolver gave.
  EXPECT_EQ(Texts(*address.addresses()),
            (std::vector<std::string>{"192.168.0.1", "192.168.0.2", "10.1.0.1", "10.1.0.2", "fd00::3"}));
  // Each Query resolves again, each name once.
  dns.table["game.example"] = {asio::ip::make_address("10.1.0.9")};
  address.Query();
  // The second result replaces the first, so the old 10.1.0.x addresses are gone.
  EXPECT_EQ(Texts(*address.addresses()), (std::vector<std::string>{"192.168.0.1", "192.168.0.2", "10.1.0.9"}));
  // Two queries make two lookups, although the name was added twice.
  EXPECT_EQ(dns.lookups["game.example"], 2);
}

TEST(ServerAddressTest, ThePlatformResolvesLocalhostToLoopback) {
  const auto found = ServerAddress::ResolveWithPlatform("localhost");
  ASSERT_FALSE(found.empty());
  // The machine may answer with IPv4, IPv6 or both, so the test asks for loopback and not for a
  // certain address.
  for (const auto& a : found) EXPECT_TRUE(a.is_loopback()) << a.to_string();
}

TEST(NetworkMgrTest, AddressConversionsForIPv6OnlyNetworks) {
  // A dotted quad inside a URL is enough, so this is not a test for a bare address.
  EXPECT_TRUE(NetworkMgr::IsIPFormat("http://1.2.3.4:80/x"));
  EXPECT_FALSE(NetworkMgr::IsIPFormat(""));
  EXPECT_FALSE(NetworkMgr::IsIPFormat("game.example"));
  EXPECT_EQ(NetworkMgr::ConvertIPV4To6("1.2.3.4"), "64:ff9b::1.2.3.4");
  EXPECT_EQ(NetworkMgr::ConvertIPV4To6("::1"), "::1");
  EXPECT_EQ(NetworkMgr::ConvertIPV4To6(""), "");
  // The IPv6 form is put in brackets, because its colons could not be told from the one before the
  // port. Text without an IPv4 address comes back unchanged.
  EXPECT_EQ(NetworkMgr::ConvertUrl4To6("http://1.2.3.4:8080/path"), "http://[64:ff9b::1.2.3.4]:8080/path");
  EXPECT_EQ(NetworkMgr::ConvertUrl4To6("http://game.example/"), "http://game.example/");
}
