#include "EntryGuard.h"

#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "EventPump.h"
#include "Services.h"

namespace QuonPlugin {
namespace {

std::string CurrentError() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void EntryFailed(const char* entry) noexcept {
  try {
    const std::string line = std::string(entry) + " failed: " + CurrentError();
    std::fprintf(stderr, "androidplugin: %s\n", line.c_str());
    NativeLog(line);
  } catch (...) {
    std::fputs("androidplugin: an entry point failed\n", stderr);
  }
}

void RequestFailed(const char* entry, int32_t id) noexcept {
  EntryFailed(entry);
  try {
    // Straight to the callback: an answer scripted for the entry point is for a request
    // that went through.
    const nlohmann::json record{{"code", -1}, {"msg", std::string(entry) + ": " + CurrentError()}};
    EventPump::Instance().Raise(id, CallbackKind::String, {std::optional<std::string>(Dump(record))});
  } catch (...) {
    std::fputs("androidplugin: a failed request could not be answered\n", stderr);
  }
}

}  // namespace QuonPlugin
