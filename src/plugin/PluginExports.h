#pragma once
// C entry points of the desktop plugin library. Every handle is a pointer-sized
// integer (0 = none); booleans are 32-bit ints, non-zero meaning true.
#include <cstdint>

#define QUON_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
typedef void (*NativeVoidCallback)(void);
typedef void (*NativeBoolCallback)(int32_t value);
typedef void (*NativeIntCallback)(int32_t num);
typedef void (*NativeInt2Callback)(int32_t num, int32_t num2);
typedef void (*NativeFloatCallback)(float num);
typedef void (*NativeFloat2Callback)(float num, float num2);
typedef void (*NativeDoubleCallback)(double num);
typedef void (*NativeStringCallback)(const char* str);
typedef void (*NativeObjectCallback)(intptr_t obj);
typedef void (*NativeObject2StringCallback)(intptr_t obj1, intptr_t obj2, const char* str);
typedef void (*NativeIntStringCallback)(int32_t num, const char* str);
typedef void (*NativeString2Callback)(const char* str, const char* str2);
typedef void (*NativeString2BoolCallback)(const char* str, const char* str2, int32_t value);
typedef void (*NativeString3Callback)(const char* str, const char* str2, const char* str3);
}

// Lifecycle. Events are held until NotifyLibraryLoaded and dropped after Unload or Quit.
QUON_PLUGIN_EXPORT void Load(void);
QUON_PLUGIN_EXPORT void NotifyLibraryLoaded(void);
QUON_PLUGIN_EXPORT void Unload(void);
QUON_PLUGIN_EXPORT void Quit(void);

// Registration by id; the id remembers the kind it was registered with. A null
// function removes the id.
QUON_PLUGIN_EXPORT void RegisterVoidCallback(int32_t id, NativeVoidCallback callback);
QUON_PLUGIN_EXPORT void RegisterBoolCallback(int32_t id, NativeBoolCallback callback);
QUON_PLUGIN_EXPORT void RegisterIntCallback(int32_t id, NativeIntCallback callback);
QUON_PLUGIN_EXPORT void RegisterInt2Callback(int32_t id, NativeInt2Callback callback);
QUON_PLUGIN_EXPORT void RegisterFloatCallback(int32_t id, NativeFloatCallback callback);
QUON_PLUGIN_EXPORT void RegisterFloat2Callback(int32_t id, NativeFloat2Callback callback);
QUON_PLUGIN_EXPORT void RegisterDoubleCallback(int32_t id, NativeDoubleCallback callback);
QUON_PLUGIN_EXPORT void RegisterStringCallback(int32_t id, NativeStringCallback callback);
QUON_PLUGIN_EXPORT void RegisterObjectCallback(int32_t id, NativeObjectCallback callback);
QUON_PLUGIN_EXPORT void RegisterObject2StringCallback(int32_t id, NativeObject2StringCallback callback);
QUON_PLUGIN_EXPORT void RegisterIntStringCallback(int32_t id, NativeIntStringCallback callback);
QUON_PLUGIN_EXPORT void RegisterString2Callback(int32_t id, NativeString2Callback callback);
QUON_PLUGIN_EXPORT void RegisterString2BoolCallback(int32_t id, NativeString2BoolCallback callback);
QUON_PLUGIN_EXPORT void RegisterString3Callback(int32_t id, NativeString3Callback callback);
QUON_PLUGIN_EXPORT void UnregisterCallback(int32_t id);

// Java-like objects. Any thread. Unknown handles and 0 are ignored or give 0.
QUON_PLUGIN_EXPORT intptr_t NewStringUTF(const char* utf8);      // local reference
QUON_PLUGIN_EXPORT const char* GetStringUTFChars(intptr_t str);  // hand back with ReleaseStringUTFChars
QUON_PLUGIN_EXPORT void ReleaseStringUTFChars(intptr_t str, const char* chars);
QUON_PLUGIN_EXPORT int32_t GetCStringLength(const char* str);
QUON_PLUGIN_EXPORT intptr_t NewObjectArray(int32_t length);  // local reference, elements 0
QUON_PLUGIN_EXPORT void SetObjectArrayElement(intptr_t array, int32_t index, intptr_t value);
QUON_PLUGIN_EXPORT int32_t GetArrayLength(intptr_t array);
QUON_PLUGIN_EXPORT intptr_t GetObjectArrayElement(intptr_t array, int32_t index);  // global reference
QUON_PLUGIN_EXPORT intptr_t NewGlobalRef(intptr_t obj);
QUON_PLUGIN_EXPORT void DeleteGlobalRef(intptr_t obj);
QUON_PLUGIN_EXPORT void DeleteLocalRef(intptr_t obj);

// Classes and fields (JNI signatures "Z" "B" "C" "S" "I" "J" "F" "D", "L...;").
QUON_PLUGIN_EXPORT intptr_t FindClass(const char* name);  // 0 when unknown; needs no reference
QUON_PLUGIN_EXPORT intptr_t NewObject(intptr_t clazz);    // local reference, fields zero
#define QUON_PLUGIN_FIELD_DECLS(Kind, T)                                                     \
  QUON_PLUGIN_EXPORT T GetStatic##Kind##Field(intptr_t clazz, const char* name);             \
  QUON_PLUGIN_EXPORT void SetStatic##Kind##Field(intptr_t clazz, const char* name, T value); \
  QUON_PLUGIN_EXPORT T Get##Kind##Field(intptr_t obj, const char* name);                     \
  QUON_PLUGIN_EXPORT void Set##Kind##Field(intptr_t obj, const char* name, T value);         \
  QUON_PLUGIN_EXPORT intptr_t New##Kind##Array(int32_t length);
#define QUON_PLUGIN_ARRAY_DECLS(Kind, E)                          \
  QUON_PLUGIN_EXPORT E* Get##Kind##ArrayElements(intptr_t array); \
  QUON_PLUGIN_EXPORT void Release##Kind##ArrayElements(intptr_t array, E* elements, int32_t mode);
QUON_PLUGIN_FIELD_DECLS(Bool, int32_t)
QUON_PLUGIN_FIELD_DECLS(Byte, uint8_t)
QUON_PLUGIN_FIELD_DECLS(Char, uint16_t)
QUON_PLUGIN_FIELD_DECLS(Short, int16_t)
QUON_PLUGIN_FIELD_DECLS(Int, int32_t)
QUON_PLUGIN_FIELD_DECLS(Long, int64_t)
QUON_PLUGIN_FIELD_DECLS(Float, float)
QUON_PLUGIN_FIELD_DECLS(Double, double)
QUON_PLUGIN_ARRAY_DECLS(Bool, uint8_t)
QUON_PLUGIN_ARRAY_DECLS(Byte, uint8_t)
QUON_PLUGIN_ARRAY_DECLS(Char, uint16_t)
QUON_PLUGIN_ARRAY_DECLS(Short, int16_t)
QUON_PLUGIN_ARRAY_DECLS(Int, int32_t)
QUON_PLUGIN_ARRAY_DECLS(Long, int64_t)
QUON_PLUGIN_ARRAY_DECLS(Float, float)
QUON_PLUGIN_ARRAY_DECLS(Double, double)
#undef QUON_PLUGIN_FIELD_DECLS
#undef QUON_PLUGIN_ARRAY_DECLS
QUON_PLUGIN_EXPORT intptr_t GetStaticObjectField(intptr_t clazz, const char* name, const char* sig);  // global ref
QUON_PLUGIN_EXPORT void SetStaticObjectField(intptr_t clazz, const char* name, const char* sig, intptr_t value);
QUON_PLUGIN_EXPORT intptr_t GetObjectField(intptr_t obj, const char* name, const char* sig);  // global ref
QUON_PLUGIN_EXPORT void SetObjectField(intptr_t obj, const char* name, const char* sig, intptr_t value);
QUON_PLUGIN_EXPORT int32_t GetVectorSize(intptr_t vector);
QUON_PLUGIN_EXPORT intptr_t GetVectorElement(intptr_t vector, int32_t index);  // global reference

// Device facts from the host configuration.
QUON_PLUGIN_EXPORT intptr_t GetInternalStoragePath(void);  // global reference, 0 when not configured
QUON_PLUGIN_EXPORT int32_t GetKeyboardHeight(void);

// Device services (DeviceServices.cpp). Text results are Java strings with a global
// reference; requests answer later through their callback ids.
QUON_PLUGIN_EXPORT intptr_t GetDeviceInfo(void);
QUON_PLUGIN_EXPORT intptr_t GetNetworkInfo(void);
QUON_PLUGIN_EXPORT intptr_t GetDeviceState(void);
QUON_PLUGIN_EXPORT intptr_t GetMemoryInfo(void);
QUON_PLUGIN_EXPORT intptr_t GetAppMetaData(const char* key);
QUON_PLUGIN_EXPORT intptr_t GetZipEntryComment(const char* path);
QUON_PLUGIN_EXPORT void SetClipboardText(const char* text);
QUON_PLUGIN_EXPORT void GetClipboardText(void);
QUON_PLUGIN_EXPORT void SelectImage(int32_t maxSelection);
QUON_PLUGIN_EXPORT int32_t CheckPermission(const char* name);
QUON_PLUGIN_EXPORT void RequestPermission(const char* param);
QUON_PLUGIN_EXPORT int32_t CreateQRCode(const char* paramJson);
QUON_PLUGIN_EXPORT int32_t SaveThumbnail(const char* paramJson);
QUON_PLUGIN_EXPORT uint8_t SaveImageToPhotoAlbum(const char* path);
QUON_PLUGIN_EXPORT void ShowEditDialog(const char* text, intptr_t style);
QUON_PLUGIN_EXPORT void HideEditDialog(void);
QUON_PLUGIN_EXPORT intptr_t NewEditTextStyle(void);
QUON_PLUGIN_EXPORT void SetEditText(const char* text);

// Host and test control; see README.md. HostControl returns 1 on success, 0 otherwise
// (HostLastError then tells why). HostQuery returns -1 for an unknown query or bad args.
QUON_PLUGIN_EXPORT int32_t HostControl(const char* command, const char* jsonArgs);
QUON_PLUGIN_EXPORT int64_t HostQuery(const char* name, const char* jsonArgs);
// The calling thread's last HostControl/HostQuery error; "" after a success.
QUON_PLUGIN_EXPORT const char* HostLastError(void);
// The host's clipboard in place of the library's own (a desktop window's): `get` returns
// text valid until its next call (null for none), `set` takes a NUL-terminated text.
// Both null: the library's own clipboard again. Called on the threads of the callers
// of GetClipboardText and SetClipboardText.
QUON_PLUGIN_EXPORT void HostSetClipboard(const char* (*get)(void), void (*set)(const char*));
// Text observations ("editText", "clipboard"); valid until the next call, null for an
// unknown name.
QUON_PLUGIN_EXPORT const char* HostQueryText(const char* name);
