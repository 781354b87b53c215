#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "CString.h"

namespace QuonCore::Native {

// Conversions between framework strings and the plugin library's C strings and Java
// handles. Zero handles and out-of-range indexes give 0 or none without asking the
// library. Any thread.
class NativeConverter {
 public:
  // A new caller-owned copy; dispose it right after the library call.
  static CString String2CString(const std::optional<std::string>& str);
  // Null gives none, an empty C string "". Invalid UTF-8 becomes U+FFFD. Nothing is
  // released: the C string stays its owner's.
  static std::optional<std::string> CString2String(const char* ptr);
  static std::optional<std::string> CString2String(intptr_t ptr);
  // The characters of a Java string; the handle itself stays the caller's to release.
  static std::optional<std::string> Native2String(intptr_t handle);
  static int32_t GetArrayLength(intptr_t handle);
  // The element with a global reference the caller releases with DeleteGlobalRef.
  static intptr_t GetObjectAtIndex(intptr_t handle, int32_t index);
};

}  // namespace QuonCore::Native
