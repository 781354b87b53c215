#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace QuonPlugin {

// Watches the host for what a phone's system reports on its own: a change of the
// network interfaces or addresses (netlink) raises network changed (45); memory
// pressure raises a memory warning (4) each time it reaches the threshold, from the
// kernel's pressure figures ("some avg10" of /proc/pressure/memory, in percent) or a
// growing count of the cgroup's memory events (high, max, oom). One thread of its own,
// started by Start and ended by Stop (Unload). Thread-safe.
class SystemWatch {
 public:
  struct Settings {
    bool network = true;
    std::optional<double> memoryPressure = 10;  // percent; none: no memory warnings
    std::string pressurePath = "/proc/pressure/memory";
    std::string memoryEventsPath;  // "" for the process's own cgroup
  };
  static SystemWatch& Instance();

  void Start(Settings settings);
  void Stop();
  // Samples of the memory figures taken since the start.
  int64_t samples() const { return samples_.load(); }

 private:
  void Loop(Settings settings, int stopFd);
  std::mutex mutex_;
  std::thread thread_;
  int stopFd_ = -1;
  std::atomic<int64_t> samples_{0};
};

}  // namespace QuonPlugin
