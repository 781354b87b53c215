/*
 * Sorts a server's literal addresses, host names and ports as they are added, and turns them into
 * a list of connect candidates. Query resolves the names and stores the combined list, which
 * addresses() copies out. One mutex per object guards these lists, while a process-wide one guards
 * the replaceable resolver. Entries added after a Query reach the candidates only through the next
 * one.
 */
#include "ServerAddress.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "NetworkMgr.h"
#include "engine/core/Clock.h"

namespace QuonCore::Network {
namespace {

std::mutex s_ResolverMutex;
ServerAddress::Resolver s_Resolver;

std::vector<ServerAddress::Address> Resolve(const std::string& host) {
  ServerAddress::Resolver resolver;
  {
    // The resolver is copied under the lock and called outside it, so a slow lookup does not block
    // SetResolver, and a replacement cannot destroy the function while it runs.
    std::lock_guard<std::mutex> lock(s_ResolverMutex);
    resolver = s_Resolver;
  }
  return resolver ? resolver(host) : ServerAddress::ResolveWithPlatform(host);
}

}  // namespace

ServerAddress::ServerAddress() {
  addrList_.reserve(4);
  portList_.reserve(4);
}

void ServerAddress::AddIpOrDomain(const std::string& addr) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The text is recorded before it is classified, so a repeat is dropped whichever list the first
  // one went to.
  if (addr.empty() || !addrSet_.insert(addr).second) return;
  if (NetworkMgr::IsIPFormat(addr)) {
    const std::string literal = isIPV4_ ? addr : NetworkMgr::ConvertIPV4To6(addr);
    std::error_code ec;
    const Address parsed = asio::ip::make_address(literal, ec);
    if (!ec) {
      addrList_.push_back(parsed);
      return;
    }
    // A name such as "10.0.0.1.example.com" contains a dotted quad; it stays a name.
  }
  domainList_.push_back(addr);
}

void ServerAddress::AddPort(int32_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (port < 1 || port > 65534) return;
  if (std::find(portList_.begin(), portList_.end(), port) != portList_.end()) return;
  portList_.push_back(port);
}

// Host names count unresolved, so a valid object may still have no candidates after Query.
bool ServerAddress::IsValid(const ServerAddress* addr) {
  if (!addr) return false;
  std::lock_guard<std::mutex> lock(addr->mutex_);
  return (!addr->addrList_.empty() || !addr->domainList_.empty()) && !addr->portList_.empty();
}

void ServerAddress::Query() {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    names = domainList_;
  }
  // Resolution blocks; the main thread may read the last candidates meanwhile.
  std::vector<Address> resolved;
  for (const std::string& name : names) {
    std::vector<Address> found = Resolve(name);
    resolved.insert(resolved.end(), found.begin(), found.end());
  }
  // Literals are read after the lock is retaken, so one added during resolution is included; a
  // host name added then waits for the next Query.
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty result also replaces the earlier one, so addresses of names that stopped resolving do
  // not linger.
  if (!names.empty()) resultList_ = std::move(resolved);
  std::vector<Address> candidates;
  candidates.reserve(addrList_.size() + (resultList_ ? resultList_->size() : 0));
  candidates.insert(candidates.end(), addrList_.begin(), addrList_.end());
  if (resultList_) candidates.insert(candidates.end(), resultList_->begin(), resultList_->end());
  cacheAddrArray_ = std::move(candidates);
}

std::optional<std::vector<ServerAddress::Address>> ServerAddress::addresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cacheAddrArray_;
}

int32_t ServerAddress::port() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (portList_.empty()) return 0;
  if (!random_) random_.emplace(static_cast<uint32_t>(Engine::Clock::UtcTicks()));
  // Both bounds are inclusive: three ports give an index from 0 to 2. Without the empty check
  // above, size() - 1 would wrap around.
  std::uniform_int_distribution<size_t> pick(0, portList_.size() - 1);
  return portList_[pick(*random_)];
}

void ServerAddress::SetResolver(Resolver resolver) {
  std::lock_guard<std::mutex> lock(s_ResolverMutex);
  s_Resolver = std::move(resolver);
}

std::vector<ServerAddress::Address> ServerAddress::ResolveWithPlatform(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::vector<Address> out;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
      out.push_back(asio::ip::address_v4(ntohl(sin->sin_addr.s_addr)));
    } else if (ai->ai_family == AF_INET6) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
      asio::ip::address_v6::bytes_type bytes;
      std::copy(std::begin(sin6->sin6_addr.s6_addr), std::end(sin6->sin6_addr.s6_addr), bytes.begin());
      out.push_back(asio::ip::address_v6(bytes, sin6->sin6_scope_id));
    }
  }
  freeaddrinfo(list);
  return out;
}

}  // namespace QuonCore::Network
