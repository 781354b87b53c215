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

  // Classes and fields. Object results hold a global reference.
  static intptr_t FindClass(const char* name);
#define QUON_FIELD_ENTRIES(Kind, T)                                              \
  static T GetStatic##Kind##Field(intptr_t clazz, const char* name);             \
  static void SetStatic##Kind##Field(intptr_t clazz, const char* name, T value); \
  static T Get##Kind##Field(intptr_t obj, const char* name);                     \
  static void Set##Kind##Field(intptr_t obj, const char* name, T value);
  QUON_FIELD_ENTRIES(Bool, int32_t)
  QUON_FIELD_ENTRIES(Byte, uint8_t)
  QUON_FIELD_ENTRIES(Char, uint16_t)
  QUON_FIELD_ENTRIES(Short, int16_t)
  QUON_FIELD_ENTRIES(Int, int32_t)
  QUON_FIELD_ENTRIES(Long, int64_t)
  QUON_FIELD_ENTRIES(Float, float)
  QUON_FIELD_ENTRIES(Double, double)
#undef QUON_FIELD_ENTRIES
  static intptr_t GetStaticObjectField(intptr_t clazz, const char* name, const char* sig);
  static void SetStaticObjectField(intptr_t clazz, const char* name, const char* sig, intptr_t value);
  static intptr_t GetObjectField(intptr_t obj, const char* name, const char* sig);
  static void SetObjectField(intptr_t obj, const char* name, const char* sig, intptr_t value);

  // Primitive array elements: a pinned copy handed back with a release mode (0 copy
  // back and free, 1 copy back, 2 free). Boolean elements are one byte.
#define QUON_ARRAY_ENTRIES(Kind, E)                   \
  static E* Get##Kind##ArrayElements(intptr_t array); \
  static void Release##Kind##ArrayElements(intptr_t array, E* elements, int32_t mode);
  QUON_ARRAY_ENTRIES(Bool, uint8_t)
  QUON_ARRAY_ENTRIES(Byte, uint8_t)
  QUON_ARRAY_ENTRIES(Char, uint16_t)
  QUON_ARRAY_ENTRIES(Short, int16_t)
  QUON_ARRAY_ENTRIES(Int, int32_t)
  QUON_ARRAY_ENTRIES(Long, int64_t)
  QUON_ARRAY_ENTRIES(Float, float)
  QUON_ARRAY_ENTRIES(Double, double)
#undef QUON_ARRAY_ENTRIES
  static int32_t GetVectorSize(intptr_t vector);
  static intptr_t GetVectorElement(intptr_t vector, int32_t index);

  // Device services. Text results are Java strings holding a global reference.
  static intptr_t GetInternalStoragePath();
  static int32_t GetKeyboardHeight();
  static intptr_t GetDeviceInfo();
  static intptr_t GetNetworkInfo();
  static intptr_t GetDeviceState();
  static intptr_t GetMemoryInfo();
  static intptr_t GetAppMetaData(const char* key);
  static void SelectImage(int32_t maxSelection);
  static void GetClipboardText();
  static void SetClipboardText(const char* text);
  static void ScanQRCode();
  static void CropImage(const char* param);
  static void Photograph(const char* param);
  static int32_t CheckPermission(const char* name);
  static void RequestPermission(const char* param);
  static void OpenUrl(const char* url);
  static void OpenWebView(const char* url, const char* headers);
  static void CloseWebView();
  static void Vibrate();
  static void SetStatusBarVisible(int32_t visible);
  static void SetStatusBarColor(const char* color);
  static int32_t CreateQRCode(const char* paramJson);
  static int32_t SaveThumbnail(const char* paramJson);
  static uint8_t SaveImageToPhotoAlbum(const char* path);
  static intptr_t GetZipEntryComment(const char* path);
  static intptr_t GetAppLaunchInfo();
  static intptr_t GetPackageInfo();
  static intptr_t GetAllPackageInfos();
  static intptr_t GetProcessNames();
  static intptr_t GetUniqueID();
  static intptr_t GetExternalStoragePath();
  static intptr_t GetScreenEdges();
  static int64_t GetReceiveByteNum();   // not called by the framework
  static int64_t GetTransmitByteNum();  // not called by the framework
  static float GetScreenScale();        // not called by the framework

  // The native edit box.
  static void ShowEditDialog(const char* text, intptr_t style);
  static void HideEditDialog();
  static intptr_t NewEditTextStyle();
  static void SetEditText(const char* text);
};

}  // namespace QuonCore::Native
