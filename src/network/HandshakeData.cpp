/*
 * Turns the two handshake records into JSON text and back. Writing builds a key-ordered object and
 * dumps it; reading parses without exceptions, then checks each present field before copying it
 * into a fresh record. A missing key keeps the record's default, while a wrongly typed one makes
 * the whole read return nothing, so a caller never gets a half-filled record.
 */
#include "HandshakeData.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace QuonCore::Network {
namespace {

using Json = nlohmann::ordered_json;

// With the default error handler, dump would throw on a byte that is not UTF-8.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Json> Parse(std::string_view text) {
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  // A root array or number is refused too, so callers can look up keys without a type check of
  // their own.
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A present field of the wrong type fails the whole record.
bool ReadString(const Json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::string HandshakeData::ToJson() const {
  Json j;
  j["sys"]["platform"] = sys.platform;
  j["sys"]["libVersion"] = sys.libVersion;
  j["sys"]["clientBuildNumber"] = sys.clientBuildNumber;
  j["sys"]["clientVersion"] = sys.clientVersion;
  // Set explicitly, because the key would otherwise be absent from the output.
  j["user"] = Json::object();
  return Dump(j);
}

std::optional<HandshakeData> HandshakeData::FromJson(std::string_view text) {
  const auto j = Parse(text);
  if (!j) return std::nullopt;
  HandshakeData d;
  const auto sys = j->find("sys");
  if (sys != j->end()) {
    if (!sys->is_object()) return std::nullopt;
    if (!ReadString(*sys, "platform", d.sys.platform) || !ReadString(*sys, "libVersion", d.sys.libVersion) ||
        !ReadString(*sys, "clientBuildNumber", d.sys.clientBuildNumber) ||
        !ReadString(*sys, "clientVersion", d.sys.clientVersion)) {
      return std::nullopt;
    }
  }
  const auto user = j->find("user");
  // The contents of user are ignored; only its type counts.
  if (user != j->end() && !user->is_object()) return std::nullopt;
  return d;
}

std::string HandshakeResponseData::ToJson() const {
  Json j;
  j["code"] = code;
  j["sys"]["heartbeat"] = sys.heartbeat;
  return Dump(j);
}

std::optional<HandshakeResponseData> HandshakeResponseData::FromJson(std::string_view text) {
  const auto j = Parse(text);
  if (!j) return std::nullopt;
  HandshakeResponseData d;
  const auto code = j->find("code");
  if (code != j->end()) {
    if (!code->is_number_integer()) return std::nullopt;
    const auto value = code->get<int64_t>();
    // Unsigned values above the signed range read back negative: refuse them too.
    if (code->is_number_unsigned() &&
        code->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      return std::nullopt;
    }
    // Catches the low side, such as -2147483649; checking before the cast keeps the value from
    // being cut to 32 bits.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    d.code = static_cast<int32_t>(value);
  }
  const auto sys = j->find("sys");
  if (sys != j->end()) {
    if (!sys->is_object()) return std::nullopt;
    const auto heartbeat = sys->find("heartbeat");
    if (heartbeat != sys->end()) {
      // Whole numbers pass as well: 5 is read as 5.0.
      if (!heartbeat->is_number()) return std::nullopt;
      d.sys.heartbeat = heartbeat->get<double>();
    }
  }
  return d;
}

}  // namespace QuonCore::Network
