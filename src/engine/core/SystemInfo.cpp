/*
 * Answers each query from the current player's configuration when it holds a value, and otherwise
 * from the Linux host: files under /sys and /etc, uname and the interface list. Results are not
 * cached, so a changed configuration or network shows at the next call.
 */
#include "SystemInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <sys/utsname.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "PlayerContext.h"

namespace Engine {
namespace {

std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  // A missing, unreadable or empty file gives an empty string, which sends the callers on to their
  // next source.
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

const PlayerConfig* Config() {
  PlayerContext* p = PlayerContext::Current();
  return p ? &p->config() : nullptr;
}

}  // namespace

std::string SystemInfo::deviceModel() {
  if (const auto* c = Config(); c && !c->deviceModel.empty()) return c->deviceModel;
  std::string model = FirstLine("/sys/devices/virtual/dmi/id/product_name");
  if (!model.empty()) return model;
  utsname u{};
  if (uname(&u) == 0) return u.machine;
  return "unknown";
}

std::string SystemInfo::deviceUniqueIdentifier() {
  if (const auto* c = Config(); c && !c->deviceUniqueIdentifier.empty()) return c->deviceUniqueIdentifier;
  const std::string id = FirstLine("/etc/machine-id");
  if (id.empty()) return "unknown";
  // Keyed so that the value says nothing about the host's id to whoever receives it.
  const std::string keyed = "quon-device-id:" + id;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(keyed.data(), keyed.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return "unknown";
  std::string hex;
  char buf[3];
  // Keeps the first 16 of SHA-256's 32 bytes, giving 32 hex digits; a byte of 10 becomes "0a".
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    hex += buf;
  }
  return hex;
}

NetworkReachability SystemInfo::internetReachability() {
  // A negative value means not configured, because 0 already stands for NotReachable.
  if (const auto* c = Config(); c && c->internetReachability >= 0)
    return static_cast<NetworkReachability>(c->internetReachability);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool up = false;
  // The walk stops at the first match. An entry may have a null address and is then passed over;
  // loopback is left out because it runs without any network.
  for (ifaddrs* a = list; a && !up; a = a->ifa_next)
    up = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
  freeifaddrs(list);
  return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace Engine
