/*
 * Converts between JSON text and the records exchanged with the native library. Each Parse
 * function hands a field-filling lambda to one shared template, which parses the text, starts from
 * a default record and lets the Read overloads overwrite the fields whose keys are present. A
 * failed check throws BadField, which the template turns into none, so a caller gets a whole
 * record or nothing. In the other direction, the ToJson methods write their fields in a fixed
 * order.
 */
#include "NativeRecords.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace QuonCore::Native {
namespace {

using nlohmann::json;

struct BadField {};

json ParseObject(const std::string& text) {
  if (text.empty()) throw BadField{};
  // With exceptions turned off, malformed text yields a discarded value, which is_object then
  // rejects along with arrays and bare numbers.
  json value = json::parse(text, nullptr, false);
  if (!value.is_object()) throw BadField{};
  return value;
}

void Read(const json& o, const char* key, std::string& out) {
  auto it = o.find(key);
  // An explicit null counts as a missing key and leaves out at its default.
  if (it == o.end() || it->is_null()) return;
  if (!it->is_string()) throw BadField{};
  out = it->get<std::string>();
}

template <typename T>
void Read(const json& o, const char* key, T& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) throw BadField{};
    out = it->get<bool>();
  } else {
    // Both 3.0 and "3" are refused: the value must be written as an integer.
    if (!it->is_number_integer()) throw BadField{};
    // The parser keeps non-negative integers as unsigned, so both forms are widened before the
    // range test. For an int32_t field, 3000000000 exceeds 2147483647 and fails the record instead
    // of wrapping to a negative number.
    const auto wide = it->is_number_unsigned() ? static_cast<long double>(it->get<uint64_t>())
                                               : static_cast<long double>(it->get<int64_t>());
    if (wide < static_cast<long double>(std::numeric_limits<T>::min()) ||
        wide > static_cast<long double>(std::numeric_limits<T>::max())) {
      throw BadField{};
    }
    out = it->get<T>();
  }
}

template <typename R, typename F>
std::optional<R> Parse(const std::string& text, F fill) {
  try {
    const json o = ParseObject(text);
    R record;
    fill(o, record);
    return record;
  } catch (const BadField&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<DeviceInfo> ParseDeviceInfo(const std::string& text) {
  return Parse<DeviceInfo>(text, [](const json& o, DeviceInfo& r) {
    Read(o, "device", r.device);
    Read(o, "display", r.display);
    Read(o, "manufacturer", r.manufacturer);
    Read(o, "model", r.model);
    Read(o, "product", r.product);
    Read(o, "sdkVersion", r.sdkVersion);
    Read(o, "sdk", r.sdk);
    Read(o, "deviceId", r.deviceId);
    Read(o, "deviceSoftwareVersion", r.deviceSoftwareVersion);
    Read(o, "lineNumber", r.lineNumber);
    Read(o, "networkType", r.networkType);
    Read(o, "networkClass", r.networkClass);
    Read(o, "networkOperator", r.networkOperator);
    Read(o, "networkOperatorName", r.networkOperatorName);
    Read(o, "simOperator", r.simOperator);
    Read(o, "simOperatorName", r.simOperatorName);
    Read(o, "phoneType", r.phoneType);
  });
}

std::optional<NetworkInfo> ParseNetworkInfo(const std::string& text) {
  return Parse<NetworkInfo>(text, [](const json& o, NetworkInfo& r) {
    Read(o, "wifiState", r.wifiState);
    Read(o, "networkType", r.networkType);
    Read(o, "available", r.available);
    Read(o, "rssiLevel", r.rssiLevel);
    Read(o, "deviceIp", r.deviceIp);
    Read(o, "dnsIp", r.dnsIp);
  });
}

std::optional<DeviceState> ParseDeviceState(const std::string& text) {
  return Parse<DeviceState>(text, [](const json& o, DeviceState& r) { Read(o, "batteryLevel", r.batteryLevel); });
}

std::optional<MemoryInfo> ParseMemoryInfo(const std::string& text) {
  return Parse<MemoryInfo>(text, [](const json& o, MemoryInfo& r) {
    Read(o, "usedMem", r.usedMem);
    Read(o, "availMem", r.availMem);
    Read(o, "totalMem", r.totalMem);
  });
}

}  // namespace QuonCore::Native

namespace QuonCore::Data {

std::string QRCodeParam::ToJson() const {
  nlohmann::ordered_json o;
  o["savePath"] = savePath;
  o["text"] = text;
  o["imagePath"] = imagePath;
  // Compact output on one line; bytes that aren't valid UTF-8 become the replacement character
  // instead of making dump throw.
  return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ThumbnailParam::ToJson() const {
  nlohmann::ordered_json o;
  o["savePath"] = savePath;
  o["sourcePath"] = sourcePath;
  o["width"] = width;
  o["height"] = height;
  o["crop"] = crop;
  o["circle"] = circle;
  o["alpha"] = alpha;
  return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace QuonCore::Data
