#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/NetworkInfo.h"

namespace QuonCore::Native {

// Records the native library answers as JSON objects keyed by these field names.
// Missing keys keep their defaults; a value of the wrong type fails the whole parse.
struct DeviceInfo {
  std::string device, display, manufacturer, model, product, sdkVersion;
  int32_t sdk = 0;
  std::string deviceId, deviceSoftwareVersion, lineNumber;
  int32_t networkType = 0, networkClass = 0;
  std::string networkOperator, networkOperatorName, simOperator, simOperatorName;
  int32_t phoneType = 0;
};

struct DeviceState {
  int32_t batteryLevel = 0;
};

struct MemoryInfo {
  int64_t usedMem = 0, availMem = 0, totalMem = 0;
};

struct ScreenEdge {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// None for empty text, text that is not a JSON object, or a field of the wrong type.
std::optional<DeviceInfo> ParseDeviceInfo(const std::string& json);
std::optional<NetworkInfo> ParseNetworkInfo(const std::string& json);
std::optional<DeviceState> ParseDeviceState(const std::string& json);
std::optional<MemoryInfo> ParseMemoryInfo(const std::string& json);

}  // namespace QuonCore::Native

namespace QuonCore::Data {

// Written as JSON for the library, keys in declaration order.
struct QRCodeParam {
  std::string savePath, text, imagePath;
  std::string ToJson() const;
};

struct ThumbnailParam {
  std::string savePath, sourcePath;
  int32_t width = 0, height = 0;
  bool crop = false, circle = false, alpha = false;
  std::string ToJson() const;
};

}  // namespace QuonCore::Data
