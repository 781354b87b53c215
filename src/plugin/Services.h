#pragma once
// Small helpers shared by the library's service entry points.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace QuonPlugin {

// A new Java string with one global reference, for text results (0 for none).
intptr_t GlobalString(std::optional<std::string> text);
// A line for the host's log, sent through the native log callback (id 52) when the
// framework registered it; dropped otherwise.
void NativeLog(const std::string& line);
// JSON text of a record; bytes that are not UTF-8 (from callers or host files) become
// U+FFFD instead of failing, since nothing may throw out of an entry point.
template <typename Json>
std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
// Text argument from the caller, "" for a null pointer.
// The clipboard's text (the configured one until something is set).
std::string ClipboardText();
// Forgets the clipboard and the other per-run service state.
void ResetServices();
inline std::string Text(const char* text) { return text ? text : ""; }

}  // namespace QuonPlugin
