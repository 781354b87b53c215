#pragma once
#include <cstdint>

#include "NativeCallbacks.h"

namespace QuonCore::Native {

// Typed entry points of the native plugin library, each bound by its exact name on
// first call (NativeLibrary). Without the library or the symbol a call does nothing
// and returns 0. Any thread.
class AndroidPlugin {
 public:
  // Lifecycle. Callbacks may arrive from NotifyLibraryLoaded on.
  static void Load();
  static void NotifyLibraryLoaded();
  static void Unload();
  static void Quit();  // never called by the framework

  static void RegisterVoidCallback(int32_t id, NativeVoidCallback callback);
  static void RegisterBoolCallback(int32_t id, NativeBoolCallback callback);
  static void RegisterIntCallback(int32_t id, NativeIntCallback callback);
  static void RegisterInt2Callback(int32_t id, NativeInt2Callback callback);
  static void RegisterFloatCallback(int32_t id, NativeFloatCallback callback);
  static void RegisterFloat2Callback(int32_t id, NativeFloat2Callback callback);
  static void RegisterDoubleCallback(int32_t id, NativeDoubleCallback callback);
  static void RegisterStringCallback(int32_t id, NativeStringCallback callback);
  static void RegisterObjectCallback(int32_t id, NativeObjectCallback callback);
  static void RegisterObject2StringCallback(int32_t id, NativeObject2StringCallback callback);
  static void RegisterIntStringCallback(int32_t id, NativeIntStringCallback callback);
  static void RegisterString2Callback(int32_t id, NativeString2Callback callback);
  static void RegisterString2BoolCallback(int32_t id, NativeString2BoolCallback callback);
  static void RegisterString3Callback(int32_t id, NativeString3Callback callback);
  static void UnregisterCallback(int32_t id);

  // JNI access. NewStringUTF gives a local reference, GetObjectArrayElement a global
  // one; characters from GetStringUTFChars go back through ReleaseStringUTFChars.
  static intptr_t NewStringUTF(const char* utf8);
  static const char* GetStringUTFChars(intptr_t str);
  static void ReleaseStringUTFChars(intptr_t str, const char* chars);
  static int32_t GetCStringLength(const char* str);
  static int32_t GetArrayLength(intptr_t array);
  static intptr_t GetObjectArrayElement(intptr_t array, int32_t index);
  static void DeleteGlobalRef(intptr_t obj);
  static void DeleteLocalRef(intptr_t obj);

  // Device services. The path is a Java string holding a global reference.
  static intptr_t GetInternalStoragePath();
  static int32_t GetKeyboardHeight();
};

}  // namespace QuonCore::Native
