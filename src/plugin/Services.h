#pragma once
// Small helpers shared by the library's service entry points.
#include <cstdint>
#include <optional>
#include <string>

namespace QuonPlugin {

// A new Java string with one global reference, for text results (0 for none).
intptr_t GlobalString(std::optional<std::string> text);
// A line for the host's log, sent through the native log callback (id 52) when the
// framework registered it; dropped otherwise.
void NativeLog(const std::string& line);
// Text argument from the caller, "" for a null pointer.
// The clipboard's text (the configured one until something is set).
std::string ClipboardText();
// Forgets the clipboard and the other per-run service state.
void ResetServices();
inline std::string Text(const char* text) { return text ? text : ""; }

}  // namespace QuonPlugin
