/*
 * Builds records about a Linux host from /proc, /sys, /etc and a few system calls. Small readers
 * turn one source into a value and report an unreadable one as an empty string, zero or an empty
 * struct, not as an error. The HostFacts methods combine these into ordered JSON and put a
 * fallback or a marker such as "unknown" or -1 where a source gave nothing. They share no
 * variables, so no order of calls is needed.
 */
#include "HostFacts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace QuonPlugin {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// A missing or unreadable file gives an empty string, which is what lets callers chain fallbacks
// through Or. Trailing blanks and carriage returns are trimmed, so comparisons such as the one
// with "Battery" match exactly.
std::string ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

std::map<std::string, std::string> OsRelease() {
  std::map<std::string, std::string> values;
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    // An empty line has no '=' and is skipped by the first test, so line[0] is not read for it.
    if (eq == std::string::npos || line[0] == '#') continue;
    std::string value = line.substr(eq + 1);
    // Drops the first and last character of a quoted value: "A b" in quotes becomes A b, while a
    // bare word stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

std::string Or(const std::string& value, const std::string& fallback) { return value.empty() ? fallback : value; }

// Wireless interfaces show a "wireless" folder in sysfs.
bool IsWireless(const std::string& name) {
  std::error_code ec;
  // The overload with an error code returns false on trouble where the other one would throw.
  return fs::exists("/sys/class/net/" + name + "/wireless", ec);
}

struct Interfaces {
  std::string ip;
  bool wireless = false;
  bool wired = false;
};

// getifaddrs lists one entry per address, so an interface can appear several times or have no
// address at all. Just IPv4 entries that are up and not loopback count. The first one supplies ip,
// while the two flags collect over the whole list. Whatever is not wireless counts as wired,
// virtual interfaces included.
Interfaces ReadInterfaces() {
  Interfaces result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    if ((it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof(text));
    if (result.ip.empty()) result.ip = text;
    (IsWireless(it->ifa_name) ? result.wireless : result.wired) = true;
  }
  freeifaddrs(list);
  return result;
}

std::string FirstNameServer() {
  std::ifstream in("/etc/resolv.conf");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value && key == "nameserver") return value;
  }
  return "";
}

// Signal level 0..4 from the link quality of /proc/net/wireless (out of 70).
int RssiLevel() {
  std::ifstream in("/proc/net/wireless");
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    // The first two lines are column headings.
    if (i < 2) continue;
    std::istringstream fields(line);
    std::string name, status;
    double quality = 0;
    // Uses the first interface listed. A quality of 35 gives 35 * 5 / 70 = 2, and a full 70 gives
    // 5, which the clamp lowers to 4.
    if (fields >> name >> status >> quality) return std::clamp(static_cast<int>(quality * 5 / 70), 0, 4);
  }
  return 0;
}

int64_t MemInfoBytes(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  int64_t kb = 0;
  std::string unit;
  // Reads name, number and unit as three tokens, so each row before the wanted key must have a
  // unit. MemTotal and MemAvailable stand near the top, ahead of the rows without one.
  while (in >> name >> kb >> unit) {
    if (name == key + ":") return kb * 1024;
  }
  return 0;
}

// Sums one counter over the interfaces. column counts from zero after the colon: 0 is bytes
// received and 8 is bytes sent.
int64_t NetBytes(int column) {
  std::ifstream in("/proc/net/dev");
  std::string line;
  int64_t total = 0;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i < 2) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (name == "lo") continue;
    // Splitting at the colon and not at blanks also works when a number follows the colon
    // directly.
    std::istringstream fields(line.substr(colon + 1));
    int64_t value = 0;
    // Each read overwrites value, so the loop ends with the wanted column in it: for column 8 it
    // reads nine numbers and keeps the last.
    for (int c = 0; c <= column && fields >> value; ++c) {
    }
    total += value;
  }
  return total;
}

}  // namespace

ordered_json HostFacts::DeviceInfo() {
  utsname uts{};
  uname(&uts);
  auto os = OsRelease();
  const std::string dmi = "/sys/class/dmi/id/";
  const Interfaces net = ReadInterfaces();
  // Android's network types: 1 wifi, 9 ethernet, -1 none.
  const int networkType = net.wireless ? 1 : net.wired ? 9 : -1;
  ordered_json info;
  // Board files may be unreadable and os[...] gives an empty string for a missing name; in both
  // cases Or picks the uname field.
  info["device"] = Or(ReadLine(dmi + "board_name"), uts.nodename);
  info["display"] = Or(os["PRETTY_NAME"], uts.sysname);
  info["manufacturer"] = Or(ReadLine(dmi + "sys_vendor"), "unknown");
  info["model"] = Or(ReadLine(dmi + "product_name"), uts.machine);
  info["product"] = Or(os["ID"], uts.sysname);
  info["sdkVersion"] = uts.release;
  // atoi stops at the first non-digit, so "22.04" gives 22, and a missing version gives 0.
  info["sdk"] = std::atoi(os["VERSION_ID"].c_str());
  info["deviceId"] = UniqueId();
  info["deviceSoftwareVersion"] = uts.version;
  info["lineNumber"] = "";
  info["networkType"] = networkType;
  info["networkClass"] = networkType == -1 ? 0 : 4;  // no network, or a fast link
  info["networkOperator"] = "";
  info["networkOperatorName"] = "";
  info["simOperator"] = "";
  info["simOperatorName"] = "";
  info["phoneType"] = 0;  // no telephony
  return info;
}

ordered_json HostFacts::NetworkInfo() {
  const Interfaces net = ReadInterfaces();
  ordered_json info;
  // Derived from an active wireless interface with an IPv4 address, so an adapter that is switched
  // on but not connected reads as disabled.
  info["wifiState"] = net.wireless ? 3 : 1;  // enabled / disabled, as Android's WifiManager
  info["networkType"] = net.wireless ? 1 : net.wired ? 9 : -1;
  info["available"] = !net.ip.empty();
  info["rssiLevel"] = net.wireless ? RssiLevel() : 0;
  info["deviceIp"] = net.ip;
  info["dnsIp"] = FirstNameServer();
  return info;
}

ordered_json HostFacts::DeviceState() {
  int level = -1;
  std::error_code ec;
  // With the error code, a missing folder yields an empty loop and level stays -1. The first
  // battery that has a capacity decides; mains supplies are skipped by their type.
  for (const auto& entry : fs::directory_iterator("/sys/class/power_supply", ec)) {
    if (ReadLine(entry.path() / "type") != "Battery") continue;
    const std::string capacity = ReadLine(entry.path() / "capacity");
    if (!capacity.empty()) {
      level = std::atoi(capacity.c_str());
      break;
    }
  }
  ordered_json state;
  state["batteryLevel"] = level;
  return state;
}

ordered_json HostFacts::MemoryInfo() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  // statm counts in pages, and size is read just to reach the second field. 512 resident pages of
  // 4096 bytes give 2097152.
  statm >> size >> resident;
  ordered_json info;
  info["usedMem"] = resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
  info["availMem"] = MemInfoBytes("MemAvailable");
  info["totalMem"] = MemInfoBytes("MemTotal");
  return info;
}

std::string HostFacts::UniqueId() {
  std::string id = ReadLine("/etc/machine-id");
  if (!id.empty()) return id;
  char host[256] = {};
  // One byte less than the zeroed buffer is offered, so the name stays terminated even if it is
  // cut.
  gethostname(host, sizeof(host) - 1);
  return host;
}

// The kernel keeps at most 15 characters of this name, so a longer one comes back shortened.
std::string HostFacts::ProcessName() { return ReadLine("/proc/self/comm"); }

int64_t HostFacts::ReceivedBytes() { return NetBytes(0); }
int64_t HostFacts::TransmittedBytes() { return NetBytes(8); }

}  // namespace QuonPlugin
