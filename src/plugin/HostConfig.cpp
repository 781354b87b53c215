#include "HostConfig.h"

#include <stdexcept>

namespace QuonPlugin {

HostConfig& HostConfig::Instance() {
  // Never destroyed: the delivery thread may still use it while statics go away at exit.
  static auto* config = new HostConfig;
  return *config;
}

// The setter takes its argument by value, so the caller's copy is made before the lock is taken
// and just the move runs under it. A Type with a comma between its angle brackets would be split
// into two macro arguments.
#define QUON_HOST_FIELD(Type, name, member) \
  Type HostConfig::name() const {           \
    std::lock_guard lock(mutex_);           \
    return member;                          \
  }                                         \
  void HostConfig::set_##name(Type value) { \
    std::lock_guard lock(mutex_);           \
    member = std::move(value);              \
  }
QUON_HOST_FIELD(std::optional<std::string>, internalStoragePath, internalStoragePath_)
QUON_HOST_FIELD(int32_t, keyboardHeight, keyboardHeight_)
QUON_HOST_FIELD(std::optional<std::string>, packagePath, packagePath_)
QUON_HOST_FIELD(std::optional<std::string>, externalStoragePath, externalStoragePath_)
QUON_HOST_FIELD(std::optional<std::string>, photoAlbumPath, photoAlbumPath_)
QUON_HOST_FIELD(nlohmann::json, packageInfo, packageInfo_)
QUON_HOST_FIELD(nlohmann::json, host, host_)
#undef QUON_HOST_FIELD

std::optional<std::string> HostConfig::metaData(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // find leaves the map untouched on a miss, where operator[] would insert. A missing key gives
  // nullopt, which stays distinct from a stored empty string.
  auto it = metaData_.find(key);
  if (it == metaData_.end()) return std::nullopt;
  return it->second;
}

void HostConfig::set_metaData(std::map<std::string, std::string> values) {
  std::lock_guard lock(mutex_);
  metaData_ = std::move(values);
}

// Resets the fields directly under one lock. Calling the setters from here would lock the
// non-recursive mutex a second time.
void HostConfig::Clear() {
  std::lock_guard lock(mutex_);
  internalStoragePath_.reset();
  keyboardHeight_ = 0;
  packagePath_.reset();
  externalStoragePath_.reset();
  photoAlbumPath_.reset();
  metaData_.clear();
  // A default json is null, so both records go back explicitly to the empty object they start
  // with.
  packageInfo_ = nlohmann::json::object();
  host_ = nlohmann::json::object();
}

void ValidateHostConfiguration(const nlohmann::json& host) {
  using nlohmann::json;
  auto fail = [](const std::string& key, const char* what) {
    throw std::invalid_argument("\"" + key + "\" must be " + what);
  };
  if (!host.is_object()) throw std::invalid_argument("the host configuration must be a JSON object");
  for (const auto& [key, value] : host.items()) {
    if (key == "defaultPermission") {
      if (!value.is_boolean()) fail(key, "a boolean");
    } else if (key == "permissions") {
      if (!value.is_object()) fail(key, "an object of booleans");
      for (const auto& [name, granted] : value.items()) {
        if (!granted.is_boolean()) fail("permissions." + name, "a boolean");
      }
    } else if (key == "pickFolder" || key == "photoPath" || key == "cropPath" || key == "scanText" ||
               key == "clipboard" || key == "launchInfo") {
      if (!value.is_string()) fail(key, "a string");
    } else if (key == "memoryPressure") {
      if (!(value.is_boolean() && !value.get<bool>()) &&
          !(value.is_number() && value.get<double>() > 0 && value.get<double>() <= 100))
        fail(key, "a percentage above 0 and at most 100, or false");
    } else if (key == "networkChanges") {
      if (!value.is_boolean()) fail(key, "a boolean");
    } else if (key == "openUrl") {
      if (!value.is_string() || (value != "browser" && value != "log")) fail(key, "\"browser\" or \"log\"");
    } else if (key == "batteryLevel") {
      if (!value.is_number_integer()) fail(key, "an integer");
    } else if (key == "screenEdges") {
      if (!value.is_object()) fail(key, "an object");
      for (const char* edge : {"left", "right", "top", "bottom"}) {
        if (value.contains(edge) && !value[edge].is_number_integer())
          fail(std::string("screenEdges.") + edge, "an integer");
      }
    } else if (key == "editUser") {
      if (!value.is_object()) fail(key, "an object");
      if (value.contains("text") && !value["text"].is_string()) fail("editUser.text", "a string");
      if (value.contains("submit") && !value["submit"].is_boolean()) fail("editUser.submit", "a boolean");
    } else if (key == "sdk") {
      if (!value.is_object()) fail(key, "an object of entry point names");
      for (const auto& [entry, answer] : value.items()) {
        const json list = answer.is_array() ? answer : json::array({answer});
        for (const auto& one : list) {
          if (!one.is_object()) fail("sdk." + entry, "an answer object or a list of them");
          for (const auto& [field, v] : one.items()) {
            if (field == "id") {
              if (!v.is_number_integer()) fail("sdk." + entry + ".id", "an integer");
            } else if (field == "delayMs") {
              if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 86400000)
                fail("sdk." + entry + ".delayMs", "an integer from 0 to 86400000");
            } else if (field == "thread") {
              if (!v.is_string() || (v != "library" && v != "worker"))
                fail("sdk." + entry + ".thread", "\"library\" or \"worker\"");
            } else if (field == "result") {
              if (!v.is_string() && !v.is_number_integer() && !v.is_boolean() && !v.is_null())
                fail("sdk." + entry + ".result", "a string, an integer, a boolean or null");
            } else {
              fail("sdk." + entry + "." + field, "one of id, result, delayMs, thread (unknown key)");
            }
          }
        }
      }
    } else {
      throw std::invalid_argument("unknown host configuration key \"" + key + "\"");
    }
  }
}

}  // namespace QuonPlugin
