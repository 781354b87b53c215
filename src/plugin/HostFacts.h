#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace QuonPlugin {

// What the desktop host tells about itself, read fresh on every call: /etc/os-release,
// uname, DMI (where readable), the network interfaces and resolver, /proc/meminfo and
// the process, /sys/class/power_supply. Keys and types follow the framework's
// device records. Thread-safe.
class HostFacts {
 public:
  static nlohmann::ordered_json DeviceInfo();
  static nlohmann::ordered_json NetworkInfo();
  // batteryLevel is 0..100, or -1 when the host has no battery.
  static nlohmann::ordered_json DeviceState();
  // Bytes: the process's resident memory, the host's available and total memory.
  static nlohmann::ordered_json MemoryInfo();
  // /etc/machine-id, or the host name when it cannot be read.
  static std::string UniqueId();
  static std::string ProcessName();
  // Bytes received and sent over every interface but loopback.
  static int64_t ReceivedBytes();
  static int64_t TransmittedBytes();
};

}  // namespace QuonPlugin
