/*
 * Turns Java strings, fields and arrays reached through AndroidPlugin handles into C++ values, and
 * writes C++ values back to Java fields. Reads copy the data out first and then hand the borrowed
 * characters, elements or references back, so results never point into library memory. String
 * fields take the object-field route, with a reference released on the way in both directions.
 * Zero handles and empty field names are stopped here, before the library is called.
 */
#include "NativeConverter.h"

#include <cstring>
#include <string_view>

#include "AndroidPlugin.h"
#include "Utf8.h"

namespace QuonCore::Native {

CString NativeConverter::String2CString(const std::optional<std::string>& str) { return CString(str); }

// Keeps null apart from empty: a null pointer gives none, while a length of 0 or less gives an
// empty string. Otherwise the bytes are copied through SanitizeUtf8, so the caller may release ptr
// afterwards.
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
  // The characters may go back only now, since the conversion above reads them; text already owns
  // its copy.
  AndroidPlugin::ReleaseStringUTFChars(handle, chars);
  return text;
}

int32_t NativeConverter::GetArrayLength(intptr_t handle) {
  return handle == 0 ? 0 : AndroidPlugin::GetArrayLength(handle);
}

// Checks the index against the current length before asking for the element, so with length 3 the
// indexes 0 to 2 go through and 3 or -1 give 0. A non-zero result is a global reference that the
// caller has to delete.
intptr_t NativeConverter::GetObjectAtIndex(intptr_t handle, int32_t index) {
  if (handle == 0 || index < 0) return 0;
  if (index >= GetArrayLength(handle)) return 0;
  return AndroidPlugin::GetObjectArrayElement(handle, index);
}

}  // namespace QuonCore::Native

namespace QuonCore::Native {
namespace {

constexpr const char* kStringSignature = "Ljava/lang/String;";
constexpr int32_t kReleaseAbort = 2;  // hand the elements back without writing them

// Shared body of the array readers. E is the element type in the library's buffer and T the one in
// the result. A zero handle, an empty array and elements that cannot be obtained all give none, so
// callers never receive an empty vector.
template <typename E, typename T, typename Get, typename Release>
std::optional<std::vector<T>> CopyArray(intptr_t handle, Get get, Release release) {
  if (handle == 0) return std::nullopt;
  const int32_t length = AndroidPlugin::GetArrayLength(handle);
  if (length <= 0) return std::nullopt;
  E* elements = get(handle);
  if (!elements) return std::nullopt;
  std::vector<T> out(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    E value;
    // Copying the bytes avoids any alignment demand on the buffer; for int32_t, element 2 is read
    // from byte offset 8.
    std::memcpy(&value, reinterpret_cast<const char*>(elements) + sizeof(E) * static_cast<size_t>(i), sizeof(E));
    if constexpr (std::is_same_v<T, bool>) {
      out[static_cast<size_t>(i)] = value != 0;
    } else {
      out[static_cast<size_t>(i)] = static_cast<T>(value);
    }
  }
  // The early returns above all come before elements are obtained, so this is the one place that
  // has to hand them back. They were only read, so nothing needs copying to the Java array.
  release(handle, elements, kReleaseAbort);
  return out;
}

// Consumes the handle: the global reference is deleted even when the conversion gives none, and
// the caller must not use it again.
std::optional<std::string> ReadStringField(intptr_t handle) {
  if (handle == 0) return std::nullopt;
  auto text = NativeConverter::Native2String(handle);
  AndroidPlugin::DeleteGlobalRef(handle);
  return text;
}

// Hands set the Java reference to store. None passes 0, which clears the field, while an empty
// string becomes an empty Java string, because CString still allocates a buffer for it.
template <typename SetObject>
void WriteStringField(const std::optional<std::string>& value, SetObject set) {
  if (!value) {
    set(intptr_t{0});
    return;
  }
  CString text = NativeConverter::String2CString(value);
  if (text.ptr() == 0) return;
  const intptr_t jstr = AndroidPlugin::NewStringUTF(text.c_str());
  set(jstr);
  // The local reference is dropped only after set has stored the string, as the field then keeps
  // it alive. On a native thread that never returns to Java, local references would otherwise pile
  // up.
  AndroidPlugin::DeleteLocalRef(jstr);
  text.Dispose();
}

}  // namespace

// Bool crosses as a 32-bit int; the other kinds as themselves.
#define QUON_CONVERTER_FIELD_DEFS(Kind, T, Wire)                                                        \
  T NativeConverter::GetStatic##Kind##Field(intptr_t clazz, const std::string& fieldName) {             \
    if (clazz == 0 || fieldName.empty()) return T{};                                                    \
    return static_cast<T>(AndroidPlugin::GetStatic##Kind##Field(clazz, fieldName.c_str()));             \
  }                                                                                                     \
  T NativeConverter::Get##Kind##Field(intptr_t obj, const std::string& fieldName) {                     \
    if (obj == 0 || fieldName.empty()) return T{};                                                      \
    return static_cast<T>(AndroidPlugin::Get##Kind##Field(obj, fieldName.c_str()));                     \
  }                                                                                                     \
  void NativeConverter::SetStatic##Kind##Field(intptr_t clazz, const std::string& fieldName, T value) { \
    if (clazz == 0 || fieldName.empty()) return;                                                        \
    AndroidPlugin::SetStatic##Kind##Field(clazz, fieldName.c_str(), static_cast<Wire>(value));          \
  }                                                                                                     \
  void NativeConverter::Set##Kind##Field(intptr_t obj, const std::string& fieldName, T value) {         \
    if (obj == 0 || fieldName.empty()) return;                                                          \
    AndroidPlugin::Set##Kind##Field(obj, fieldName.c_str(), static_cast<Wire>(value));                  \
  }
// With a zero handle or an empty name, getters give zero or false and setters do nothing. For
// Bool, true is written as 1, and any non-zero int reads back as true.
QUON_CONVERTER_FIELD_DEFS(Bool, bool, int32_t)
QUON_CONVERTER_FIELD_DEFS(Byte, uint8_t, uint8_t)
QUON_CONVERTER_FIELD_DEFS(Char, uint16_t, uint16_t)
QUON_CONVERTER_FIELD_DEFS(Short, int16_t, int16_t)
QUON_CONVERTER_FIELD_DEFS(Int, int32_t, int32_t)
QUON_CONVERTER_FIELD_DEFS(Long, int64_t, int64_t)
QUON_CONVERTER_FIELD_DEFS(Float, float, float)
QUON_CONVERTER_FIELD_DEFS(Double, double, double)
#undef QUON_CONVERTER_FIELD_DEFS

std::optional<std::string> NativeConverter::GetStaticStringField(intptr_t clazz, const std::string& fieldName) {
  if (clazz == 0 || fieldName.empty()) return std::nullopt;
  // The object getter returns a global reference, which ReadStringField releases after copying the
  // text.
  return ReadStringField(AndroidPlugin::GetStaticObjectField(clazz, fieldName.c_str(), kStringSignature));
}

std::optional<std::string> NativeConverter::GetStringField(intptr_t obj, const std::string& fieldName) {
  if (obj == 0 || fieldName.empty()) return std::nullopt;
  return ReadStringField(AndroidPlugin::GetObjectField(obj, fieldName.c_str(), kStringSignature));
}

void NativeConverter::SetStaticStringField(intptr_t clazz, const std::string& fieldName,
                                           const std::optional<std::string>& value) {
  if (clazz == 0 || fieldName.empty()) return;
  // Capturing by reference is fine here because WriteStringField calls the lambda before it
  // returns and does not store it.
  WriteStringField(value, [&](intptr_t jstr) {
    AndroidPlugin::SetStaticObjectField(clazz, fieldName.c_str(), kStringSignature, jstr);
  });
}

void NativeConverter::SetStringField(intptr_t obj, const std::string& fieldName,
                                     const std::optional<std::string>& value) {
  if (obj == 0 || fieldName.empty()) return;
  WriteStringField(
      value, [&](intptr_t jstr) { AndroidPlugin::SetObjectField(obj, fieldName.c_str(), kStringSignature, jstr); });
}

// Unlike the string setters, this leaves value alone after the call, so the caller still has to
// release its own reference. A zero value is passed on rather than rejected.
void NativeConverter::SetStaticObjectField(intptr_t clazz, const std::string& fieldName, const std::string& signature,
                                           intptr_t value) {
  if (clazz == 0 || fieldName.empty() || signature.empty()) return;
  AndroidPlugin::SetStaticObjectField(clazz, fieldName.c_str(), signature.c_str(), value);
}

void NativeConverter::SetObjectField(intptr_t obj, const std::string& fieldName, const std::string& signature,
                                     intptr_t value) {
  if (obj == 0 || fieldName.empty() || signature.empty()) return;
  AndroidPlugin::SetObjectField(obj, fieldName.c_str(), signature.c_str(), value);
}

// Array elements are one byte each, unlike bool fields, which cross as 32-bit ints; reading them
// with a wider E would run past the buffer.
std::optional<std::vector<bool>> NativeConverter::Native2BoolArray(intptr_t handle) {
  return CopyArray<uint8_t, bool>(handle, AndroidPlugin::GetBoolArrayElements, AndroidPlugin::ReleaseBoolArrayElements);
}
std::optional<std::vector<uint8_t>> NativeConverter::Native2ByteArray(intptr_t handle) {
  return CopyArray<uint8_t, uint8_t>(handle, AndroidPlugin::GetByteArrayElements,
                                     AndroidPlugin::ReleaseByteArrayElements);
}
// Elements stay 16-bit Java chars, with no conversion to UTF-8, so a character outside the basic
// plane takes two entries.
std::optional<std::vector<uint16_t>> NativeConverter::Native2CharArray(intptr_t handle) {
  return CopyArray<uint16_t, uint16_t>(handle, AndroidPlugin::GetCharArrayElements,
                                       AndroidPlugin::ReleaseCharArrayElements);
}
std::optional<std::vector<int16_t>> NativeConverter::Native2ShortArray(intptr_t handle) {
  return CopyArray<int16_t, int16_t>(handle, AndroidPlugin::GetShortArrayElements,
                                     AndroidPlugin::ReleaseShortArrayElements);
}
std::optional<std::vector<int32_t>> NativeConverter::Native2IntArray(intptr_t handle) {
  return CopyArray<int32_t, int32_t>(handle, AndroidPlugin::GetIntArrayElements,
                                     AndroidPlugin::ReleaseIntArrayElements);
}
std::optional<std::vector<int64_t>> NativeConverter::Native2LongArray(intptr_t handle) {
  return CopyArray<int64_t, int64_t>(handle, AndroidPlugin::GetLongArrayElements,
                                     AndroidPlugin::ReleaseLongArrayElements);
}

// Takes over the caller's global reference: the text is copied first, then the reference is
// deleted, whether or not there was text.
std::optional<std::string> TakeJavaString(intptr_t handle) {
  auto text = NativeConverter::Native2String(handle);
  AndroidPlugin::DeleteGlobalRef(handle);
  return text;
}

// Reads size consecutive pointers to C strings starting at rootPtr. A null pointer becomes a none
// entry instead of being skipped, so positions match the source: with size 3 and a null second
// pointer, the result has three entries and out[1] is none. Neither the table nor the strings are
// freed here.
std::vector<std::optional<std::string>> MarshalUtil::NativeIntPtrToStringArray(int32_t size, intptr_t rootPtr) {
  std::vector<std::optional<std::string>> out;
  if (size <= 0 || rootPtr == 0) return out;
  out.reserve(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    intptr_t element = 0;
    // Steps by pointer size, so on a 64-bit device entry 2 starts at byte 16.
    std::memcpy(&element, reinterpret_cast<const char*>(rootPtr) + sizeof(intptr_t) * static_cast<size_t>(i),
                sizeof(intptr_t));
    if (element == 0) {
      out.emplace_back();
    } else {
      const char* text = reinterpret_cast<const char*>(element);
      // The length comes from strlen, so each string must end in a NUL.
      out.emplace_back(SanitizeUtf8(std::string_view(text, std::strlen(text))));
    }
  }
  return out;
}

}  // namespace QuonCore::Native
