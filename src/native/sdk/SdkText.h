#pragma once
// The two argument forms of the SDK facades.
#include <cstdint>
#include <optional>
#include <string>

#include "native/binding/AndroidPlugin.h"
#include "native/binding/NativeConverter.h"

namespace QuonCore::Api::Android::detail {

// "text": nothing for null or empty text; else a caller-owned C string for the call.
template <typename F>
void WithText(const std::optional<std::string>& text, F call) {
  if (!text || text->empty()) return;
  Native::CString c = Native::NativeConverter::String2CString(text);
  call(c.c_str());
  c.Dispose();
}

// "string result": converted (none for 0), the handle always released.
inline std::optional<std::string> TakeString(intptr_t handle) {
  auto text = Native::NativeConverter::Native2String(handle);
  Native::AndroidPlugin::DeleteGlobalRef(handle);
  return text;
}

}  // namespace QuonCore::Api::Android::detail
