// Field, class and primitive-array entry points over the object table.
#include <string>
#include <type_traits>

#include "EntryGuard.h"
#include "ObjectTable.h"
#include "PluginExports.h"

using namespace QuonPlugin;

namespace {

// Picks the slot by C type: float and double come from d, integer types from i, narrowed back to
// T. FindFieldLocked compares signatures exactly, so a 'J' value is not read through the 'I' entry
// and cut short by this cast.
template <typename T>
T ToValue(const ObjectTable::FieldValue& v) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v.d);
  } else {
    return static_cast<T>(v.i);
  }
}

// The inverse of ToValue, leaving the unused slots zero. A float widens to double without loss, so
// reading it back gives the same float.
template <typename T>
ObjectTable::FieldValue FromValue(T value, char type) {
  ObjectTable::FieldValue v;
  if constexpr (std::is_floating_point_v<T>) {
    v.d = static_cast<double>(value);
  } else if (type == 'Z') {
    // A Bool field arrives as int32_t, so any non-zero value is folded to 1: storing 5 reads back
    // as 1, and callers may compare with 1.
    v.i = value != 0 ? 1 : 0;
  } else {
    v.i = static_cast<int64_t>(value);
  }
  return v;
}

// The result of GetField is ignored on purpose: it clears v before the lookup, so a failure turns
// into 0 here and shows up only in FieldErrors(). A null name takes the same path.
template <typename T>
T Get(intptr_t holder, bool isStatic, const char* name, char type) {
  ObjectTable::FieldValue v;
  // The one-letter code becomes a one-character string because the table compares whole
  // signatures, 'I' matching a field declared as "I".
  ObjectTable::Instance().GetField(holder, isStatic, name, std::string(1, type), v);
  return ToValue<T>(v);
}

// A failed write leaves the field as it was and is not reported to the caller; the table counts it
// as a field error.
template <typename T>
void Set(intptr_t holder, bool isStatic, const char* name, char type, T value) {
  ObjectTable::Instance().SetField(holder, isStatic, name, std::string(1, type), FromValue(value, type));
}

intptr_t GetObject(intptr_t holder, bool isStatic, const char* name, const char* sig) {
  // A std::string cannot be built from a null pointer, so sig is tested here, and such a call is
  // not counted as a field error. A null name needs no test, since FindFieldLocked handles it.
  if (!sig) return 0;
  ObjectTable::FieldValue v;
  ObjectTable::Instance().GetField(holder, isStatic, name, sig, v);
  // Stays 0 when the lookup failed. Otherwise the handle carries a global reference that GetField
  // added, which the caller must drop or the object stays alive.
  return v.obj;
}

// The field takes its own hold on value, so the caller still owns, and must drop, its reference.
// Passing 0 clears the field and lets go of what it held.
void SetObject(intptr_t holder, bool isStatic, const char* name, const char* sig, intptr_t value) {
  if (!sig) return;
  ObjectTable::FieldValue v;
  v.obj = value;
  ObjectTable::Instance().SetField(holder, isStatic, name, sig, v);
}

}  // namespace

QUON_PLUGIN_EXPORT intptr_t FindClass(const char* name) try {
  return name ? ObjectTable::Instance().FindClass(name) : 0;
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t NewObject(intptr_t clazz) try {
  return ObjectTable::Instance().NewInstance(clazz, RefType::Local);
}
QUON_PLUGIN_CATCH({})

#define QUON_PRIMITIVE_ENTRIES(Kind, T, code)                                                                          \
  QUON_PLUGIN_EXPORT T GetStatic##Kind##Field(intptr_t clazz, const char* name) try {                                  \
    return Get<T>(clazz, true, name, code);                                                                            \
  }                                                                                                                    \
  QUON_PLUGIN_CATCH({})                                                                                                \
  QUON_PLUGIN_EXPORT void SetStatic##Kind##Field(intptr_t clazz, const char* name, T value) try {                      \
    Set<T>(clazz, true, name, code, value);                                                                            \
  }                                                                                                                    \
  QUON_PLUGIN_CATCH()                                                                                                  \
  QUON_PLUGIN_EXPORT T Get##Kind##Field(intptr_t obj, const char* name) try { return Get<T>(obj, false, name, code); } \
  QUON_PLUGIN_CATCH({})                                                                                                \
  QUON_PLUGIN_EXPORT void Set##Kind##Field(intptr_t obj, const char* name, T value) try {                              \
    Set<T>(obj, false, name, code, value);                                                                             \
  }                                                                                                                    \
  QUON_PLUGIN_CATCH()                                                                                                  \
  QUON_PLUGIN_EXPORT intptr_t New##Kind##Array(int32_t length) try {                                                   \
    return ObjectTable::Instance().NewPrimitiveArray(code, length, RefType::Local);                                    \
  }                                                                                                                    \
  QUON_PLUGIN_CATCH({})
QUON_PRIMITIVE_ENTRIES(Bool, int32_t, 'Z')
QUON_PRIMITIVE_ENTRIES(Byte, uint8_t, 'B')
QUON_PRIMITIVE_ENTRIES(Char, uint16_t, 'C')
QUON_PRIMITIVE_ENTRIES(Short, int16_t, 'S')
QUON_PRIMITIVE_ENTRIES(Int, int32_t, 'I')
QUON_PRIMITIVE_ENTRIES(Long, int64_t, 'J')
QUON_PRIMITIVE_ENTRIES(Float, float, 'F')
QUON_PRIMITIVE_ENTRIES(Double, double, 'D')
#undef QUON_PRIMITIVE_ENTRIES

// Array elements: booleans are one byte each, as in Java.
#define QUON_ARRAY_ENTRIES(Kind, E, code)                                                               \
  QUON_PLUGIN_EXPORT E* Get##Kind##ArrayElements(intptr_t array) try {                                  \
    return static_cast<E*>(ObjectTable::Instance().AcquireElements(array, code));                       \
  }                                                                                                     \
  QUON_PLUGIN_CATCH({})                                                                                 \
  QUON_PLUGIN_EXPORT void Release##Kind##ArrayElements(intptr_t array, E* elements, int32_t mode) try { \
    ObjectTable::Instance().ReleaseElements(array, elements, mode);                                     \
  }                                                                                                     \
  QUON_PLUGIN_CATCH()
QUON_ARRAY_ENTRIES(Bool, uint8_t, 'Z')
QUON_ARRAY_ENTRIES(Byte, uint8_t, 'B')
QUON_ARRAY_ENTRIES(Char, uint16_t, 'C')
QUON_ARRAY_ENTRIES(Short, int16_t, 'S')
QUON_ARRAY_ENTRIES(Int, int32_t, 'I')
QUON_ARRAY_ENTRIES(Long, int64_t, 'J')
QUON_ARRAY_ENTRIES(Float, float, 'F')
QUON_ARRAY_ENTRIES(Double, double, 'D')
#undef QUON_ARRAY_ENTRIES

QUON_PLUGIN_EXPORT intptr_t GetStaticObjectField(intptr_t clazz, const char* name, const char* sig) try {
  return GetObject(clazz, true, name, sig);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void SetStaticObjectField(intptr_t clazz, const char* name, const char* sig, intptr_t value) try {
  SetObject(clazz, true, name, sig, value);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT intptr_t GetObjectField(intptr_t obj, const char* name, const char* sig) try {
  return GetObject(obj, false, name, sig);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void SetObjectField(intptr_t obj, const char* name, const char* sig, intptr_t value) try {
  SetObject(obj, false, name, sig, value);
}
QUON_PLUGIN_CATCH()

// A vector is an object array seen as a list.
QUON_PLUGIN_EXPORT int32_t GetVectorSize(intptr_t vector) try { return ObjectTable::Instance().ArrayLength(vector); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetVectorElement(intptr_t vector, int32_t index) try {
  return ObjectTable::Instance().ArrayElement(vector, index);
}
QUON_PLUGIN_CATCH({})
