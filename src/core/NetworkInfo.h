#pragma once
#include <cstdint>
#include <string>

namespace QuonCore::Native {

// The network facts the native library reports (read by NativeApi.GetNetworkInfo and
// kept by GlobalDefine after each network change).
struct NetworkInfo {
  int32_t wifiState = 0;
  int32_t networkType = 0;
  bool available = false;
  int32_t rssiLevel = 0;
  std::string deviceIp;
  std::string dnsIp;
};

}  // namespace QuonCore::Native
