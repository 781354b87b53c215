#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace Engine {

enum class NetworkReachability : int32_t {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

// Facts about the device the player runs on. Headless, they are the host's, unless the
// player's configuration names them (tests, a host standing in for a phone).
class SystemInfo {
 public:
  // The configured model, else the host's product name, else its machine type.
  static std::string deviceModel();
  // The configured identifier, else a digest of the host's machine id (the raw id is
  // not handed out), else "unknown".
  static std::string deviceUniqueIdentifier();
  // The configured value, else LocalAreaNetwork when an interface other than loopback
  // is up, else NotReachable.
  static NetworkReachability internetReachability();
};

}  // namespace Engine
