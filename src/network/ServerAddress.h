#pragma once
#include <asio/ip/address.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace QuonCore::Network {

// The candidate endpoints of one game server: literal addresses and host names in the
// order given, and ports. Scripts fill it on the main thread; Query runs on a
// transport's connect worker while the main thread may read `addresses` and `port`,
// so reads and Query are guarded.
class ServerAddress {
 public:
  using Address = asio::ip::address;
  // Name resolution: every address of `host`, in order; empty when it does not resolve.
  using Resolver = std::function<std::vector<Address>(const std::string& host)>;

  ServerAddress();

  // Ignored when empty or given before (exact text). A dotted IPv4 literal (rewritten to
  // the NAT64 form first when the network is not IPv4) becomes an address; any other
  // text, and text that looks like a literal but does not parse as one, a host name.
  void AddIpOrDomain(const std::string& addr);
  // Kept when in 1..65534 and not already present.
  void AddPort(int32_t port);
  // True when `addr` exists and holds an address or host name and a port.
  static bool IsValid(const ServerAddress* addr);
  static bool IsValid(const std::shared_ptr<ServerAddress>& addr) { return IsValid(addr.get()); }

  // Resolves the host names (blocking) and makes the connect candidates: the literal
  // addresses, then every resolved address in order. Names that fail are skipped.
  void Query();
  // The candidates of the last Query (none before the first).
  std::optional<std::vector<Address>> addresses() const;
  // 0 without ports; else one of the ports, chosen at random on every read.
  int32_t port() const;

  const std::vector<Address>& addrList() const { return addrList_; }
  const std::vector<std::string>& domainList() const { return domainList_; }
  const std::vector<int32_t>& portList() const { return portList_; }

  // Whether literal IPv4 addresses are used as they are (true from construction).
  bool isIPV4() const { return isIPV4_; }
  void set_isIPV4(bool value) { isIPV4_ = value; }

  // Replaces the platform's name resolution for every ServerAddress (for tests); an
  // empty function restores it.
  static void SetResolver(Resolver resolver);
  static std::vector<Address> ResolveWithPlatform(const std::string& host);

 private:
  std::vector<Address> addrList_;
  std::optional<std::vector<Address>> resultList_;
  std::vector<std::string> domainList_;
  std::vector<int32_t> portList_;
  std::optional<std::vector<Address>> cacheAddrArray_;
  std::set<std::string> addrSet_;
  mutable std::optional<std::minstd_rand> random_;
  bool isIPV4_ = true;
  mutable std::mutex mutex_;
};

}  // namespace QuonCore::Network
