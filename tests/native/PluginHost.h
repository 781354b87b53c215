#pragma once
// The plugin's host-control and test entry points, bound through the framework's own
// binding so the tests exercise it as well.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "native/binding/NativeLibrary.h"

namespace QuonNativeTest {

using QuonCore::Native::NativeEntry;

inline constinit NativeEntry<int32_t(const char*, const char*)> HostControl{"HostControl"};
inline constinit NativeEntry<int64_t(const char*, const char*)> HostQuery{"HostQuery"};
inline constinit NativeEntry<const char*()> HostLastError{"HostLastError"};
inline constinit NativeEntry<intptr_t(int32_t)> NewObjectArray{"NewObjectArray"};
inline constinit NativeEntry<void(intptr_t, int32_t, intptr_t)> SetObjectArrayElement{"SetObjectArrayElement"};

inline void UseTestPlugin() { QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS); }

inline std::string LastError() {
  const char* text = HostLastError();
  return text ? text : "(no library)";
}

inline int32_t Control(const char* command, const nlohmann::json& args = nlohmann::json::object()) {
  return HostControl(command, args.dump().c_str());
}

inline int64_t Query(const char* name, const nlohmann::json& args = nlohmann::json::object()) {
  return HostQuery(name, args.dump().c_str());
}

// Queues the event on the library's thread and waits until it has been delivered.
inline void RaiseAndDeliver(int32_t id, nlohmann::json args = nlohmann::json::array()) {
  ASSERT_EQ(Control("raise", {{"id", id}, {"args", std::move(args)}}), 1) << LastError();
  ASSERT_EQ(Control("flush"), 1) << LastError();
}

}  // namespace QuonNativeTest
