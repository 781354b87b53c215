#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

  // Fields by name. A 0 handle or an empty name gives the zero value (or does
  // nothing) without asking the library.
#define QUON_CONVERTER_FIELDS(Kind, T)                                                       \
  static T GetStatic##Kind##Field(intptr_t clazz, const std::string& fieldName);             \
  static T Get##Kind##Field(intptr_t obj, const std::string& fieldName);                     \
  static void SetStatic##Kind##Field(intptr_t clazz, const std::string& fieldName, T value); \
  static void Set##Kind##Field(intptr_t obj, const std::string& fieldName, T value);
  QUON_CONVERTER_FIELDS(Bool, bool)
  QUON_CONVERTER_FIELDS(Byte, uint8_t)
  QUON_CONVERTER_FIELDS(Char, uint16_t)
  QUON_CONVERTER_FIELDS(Short, int16_t)
  QUON_CONVERTER_FIELDS(Int, int32_t)
  QUON_CONVERTER_FIELDS(Long, int64_t)
  QUON_CONVERTER_FIELDS(Float, float)
  QUON_CONVERTER_FIELDS(Double, double)
#undef QUON_CONVERTER_FIELDS

  // String fields ("Ljava/lang/String;"). Reading releases the field's handle; none
  // writes Java null, "" an empty Java string.
  static std::optional<std::string> GetStaticStringField(intptr_t clazz, const std::string& fieldName);
  static std::optional<std::string> GetStringField(intptr_t obj, const std::string& fieldName);
  static void SetStaticStringField(intptr_t clazz, const std::string& fieldName,
                                   const std::optional<std::string>& value);
  static void SetStringField(intptr_t obj, const std::string& fieldName, const std::optional<std::string>& value);
  // Also an empty signature does nothing; value 0 sets null.
  static void SetStaticObjectField(intptr_t clazz, const std::string& fieldName, const std::string& signature,
                                   intptr_t value);
  static void SetObjectField(intptr_t obj, const std::string& fieldName, const std::string& signature, intptr_t value);

  // Copies of a Java primitive array's elements (through Get/Release<T>ArrayElements,
  // released without writing back). 0 or an empty array gives none.
  static std::optional<std::vector<bool>> Native2BoolArray(intptr_t handle);
  static std::optional<std::vector<uint8_t>> Native2ByteArray(intptr_t handle);
  static std::optional<std::vector<uint16_t>> Native2CharArray(intptr_t handle);
  static std::optional<std::vector<int16_t>> Native2ShortArray(intptr_t handle);
  static std::optional<std::vector<int32_t>> Native2IntArray(intptr_t handle);
  static std::optional<std::vector<int64_t>> Native2LongArray(intptr_t handle);
};

// The two conventions of the library's callers. A text result of a library service
// (a Java string with a global reference): converted, then always released; 0 gives
// none.
std::optional<std::string> TakeJavaString(intptr_t handle);

// Text to the library: nothing for null or empty text; else a caller-owned C string
// for the one call.
template <typename F>
void WithCString(const std::optional<std::string>& text, F call) {
  if (!text || text->empty()) return;
  CString c = NativeConverter::String2CString(text);
  call(c.c_str());
  c.Dispose();
}

// Reading C-string arrays laid out by native code.
class MarshalUtil {
 public:
  // `size` strings from the `size` pointers at rootPtr; a 0 pointer gives none.
  // Nothing is freed.
  static std::vector<std::optional<std::string>> NativeIntPtrToStringArray(int32_t size, intptr_t rootPtr);
};

}  // namespace QuonCore::Native
