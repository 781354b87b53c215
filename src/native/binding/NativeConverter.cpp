#include "NativeConverter.h"

#include <string_view>

#include "AndroidPlugin.h"
#include "Utf8.h"

namespace QuonCore::Native {

CString NativeConverter::String2CString(const std::optional<std::string>& str) { return CString(str); }

std::optional<std::string> NativeConverter::CString2String(const char* ptr) {
  if (!ptr) return std::nullopt;
  const int32_t n = AndroidPlugin::GetCStringLength(ptr);
  if (n <= 0) return std::string();
  return SanitizeUtf8(std::string_view(ptr, static_cast<size_t>(n)));
}

std::optional<std::string> NativeConverter::CString2String(intptr_t ptr) {
  return CString2String(reinterpret_cast<const char*>(ptr));
}

std::optional<std::string> NativeConverter::Native2String(intptr_t handle) {
  if (handle == 0) return std::nullopt;
  const char* chars = AndroidPlugin::GetStringUTFChars(handle);
  if (!chars) return std::nullopt;  // not a string, or no library: nothing to hand back
  auto text = CString2String(chars);
  AndroidPlugin::ReleaseStringUTFChars(handle, chars);
  return text;
}

int32_t NativeConverter::GetArrayLength(intptr_t handle) {
  return handle == 0 ? 0 : AndroidPlugin::GetArrayLength(handle);
}

intptr_t NativeConverter::GetObjectAtIndex(intptr_t handle, int32_t index) {
  if (handle == 0 || index < 0) return 0;
  if (index >= GetArrayLength(handle)) return 0;
  return AndroidPlugin::GetObjectArrayElement(handle, index);
}

}  // namespace QuonCore::Native
