#include "SystemWatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "SystemEvents.h"

namespace QuonPlugin {
namespace {

constexpr int kSampleMs = 1000;

// "some avg10=N ..." of a pressure file; none when it cannot be read.
std::optional<double> SomeAverage10(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("some ", 0) != 0) continue;
    const auto at = line.find("avg10=");
    if (at == std::string::npos) return std::nullopt;
    try {
      return std::stod(line.substr(at + 6));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The sum of the high, max and oom counts of a cgroup's memory.events; -1 unreadable.
int64_t MemoryEvents(const std::string& path) {
  std::ifstream in(path);
  if (!in) return -1;
  int64_t sum = 0;
  std::string key;
  int64_t count = 0;
  while (in >> key >> count) {
    if (key == "high" || key == "max" || key == "oom") sum += count;
  }
  return sum;
}

// The process's cgroup (v2) memory.events, where the unified hierarchy is mounted.
std::string OwnMemoryEvents() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    const std::string group = line.substr(3);
    for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
      const std::string path = std::string(root) + (group == "/" ? "" : group) + "/memory.events";
      if (std::ifstream(path)) return path;
    }
  }
  return "";
}

int OpenNetlink() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SystemWatch& SystemWatch::Instance() {
  static auto* watch = new SystemWatch;
  return *watch;
}

void SystemWatch::Start(Settings settings) {
  Stop();
  std::lock_guard lock(mutex_);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) return;
  samples_ = 0;
  thread_ = std::thread([this, settings = std::move(settings), fd = stopFd_] { Loop(settings, fd); });
}

void SystemWatch::Stop() {
  std::lock_guard lock(mutex_);
  if (stopFd_ < 0) return;
  const uint64_t one = 1;
  if (::write(stopFd_, &one, sizeof one) < 0) {
    // the thread then ends at its next sample at the latest
  }
  if (thread_.joinable()) thread_.join();
  ::close(stopFd_);
  stopFd_ = -1;
}

void SystemWatch::Loop(Settings settings, int stopFd) {
  const int netlink = settings.network ? OpenNetlink() : -1;
  const std::string eventsPath = settings.memoryEventsPath.empty() ? OwnMemoryEvents() : settings.memoryEventsPath;
  bool above = false;
  int64_t lastEvents = settings.memoryPressure ? MemoryEvents(eventsPath) : -1;
  for (;;) {
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {netlink, POLLIN, 0}};
    const int ready = ::poll(fds, netlink >= 0 ? 2 : 1, kSampleMs);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents) break;
    if (netlink >= 0 && (fds[1].revents & POLLIN)) {
      // One report for the burst of messages a change makes.
      char buffer[8192];
      while (::recv(netlink, buffer, sizeof buffer, 0) > 0) {
      }
      SystemEvents::Instance().NetworkChanged();
    }
    if (!settings.memoryPressure) continue;
    const auto pressure = SomeAverage10(settings.pressurePath);
    const bool nowAbove = pressure && *pressure >= *settings.memoryPressure;
    const int64_t events = MemoryEvents(eventsPath);
    const bool grew = events > lastEvents && lastEvents >= 0;
    if ((nowAbove && !above) || grew) SystemEvents::Instance().MemoryWarning();
    above = nowAbove;
    if (events >= 0) lastEvents = events;
    ++samples_;
  }
  if (netlink >= 0) ::close(netlink);
}

}  // namespace QuonPlugin
