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
QUON_PLUGIN_EXPORT intptr_t NewStringUTF(const char* utf8);  // local reference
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

// Device facts from the host configuration.
QUON_PLUGIN_EXPORT intptr_t GetInternalStoragePath(void);  // global reference, 0 when not configured
QUON_PLUGIN_EXPORT int32_t GetKeyboardHeight(void);

// Host and test control; see README.md. HostControl returns 1 on success, 0 otherwise
// (HostLastError then tells why). HostQuery returns -1 for an unknown query or bad args.
QUON_PLUGIN_EXPORT int32_t HostControl(const char* command, const char* jsonArgs);
QUON_PLUGIN_EXPORT int64_t HostQuery(const char* name, const char* jsonArgs);
// The calling thread's last HostControl/HostQuery error; "" after a success.
QUON_PLUGIN_EXPORT const char* HostLastError(void);
