#include "AndroidPlugin.h"

#include "NativeLibrary.h"

namespace QuonCore::Native {
namespace {

// Each entry named exactly as the library exports it.
#define QUON_ENTRY(name, signature) constinit NativeEntry<signature> k##name{#name}

QUON_ENTRY(Load, void());
QUON_ENTRY(NotifyLibraryLoaded, void());
QUON_ENTRY(Unload, void());
QUON_ENTRY(Quit, void());
QUON_ENTRY(RegisterVoidCallback, void(int32_t, NativeVoidCallback));
QUON_ENTRY(RegisterBoolCallback, void(int32_t, NativeBoolCallback));
QUON_ENTRY(RegisterIntCallback, void(int32_t, NativeIntCallback));
QUON_ENTRY(RegisterInt2Callback, void(int32_t, NativeInt2Callback));
QUON_ENTRY(RegisterFloatCallback, void(int32_t, NativeFloatCallback));
QUON_ENTRY(RegisterFloat2Callback, void(int32_t, NativeFloat2Callback));
QUON_ENTRY(RegisterDoubleCallback, void(int32_t, NativeDoubleCallback));
QUON_ENTRY(RegisterStringCallback, void(int32_t, NativeStringCallback));
QUON_ENTRY(RegisterObjectCallback, void(int32_t, NativeObjectCallback));
QUON_ENTRY(RegisterObject2StringCallback, void(int32_t, NativeObject2StringCallback));
QUON_ENTRY(RegisterIntStringCallback, void(int32_t, NativeIntStringCallback));
QUON_ENTRY(RegisterString2Callback, void(int32_t, NativeString2Callback));
QUON_ENTRY(RegisterString2BoolCallback, void(int32_t, NativeString2BoolCallback));
QUON_ENTRY(RegisterString3Callback, void(int32_t, NativeString3Callback));
QUON_ENTRY(UnregisterCallback, void(int32_t));
QUON_ENTRY(NewStringUTF, intptr_t(const char*));
QUON_ENTRY(GetStringUTFChars, const char*(intptr_t));
QUON_ENTRY(ReleaseStringUTFChars, void(intptr_t, const char*));
QUON_ENTRY(GetCStringLength, int32_t(const char*));
QUON_ENTRY(GetArrayLength, int32_t(intptr_t));
QUON_ENTRY(GetObjectArrayElement, intptr_t(intptr_t, int32_t));
QUON_ENTRY(DeleteGlobalRef, void(intptr_t));
QUON_ENTRY(DeleteLocalRef, void(intptr_t));
QUON_ENTRY(GetInternalStoragePath, intptr_t());
QUON_ENTRY(GetKeyboardHeight, int32_t());

#undef QUON_ENTRY

}  // namespace

void AndroidPlugin::Load() { kLoad(); }
void AndroidPlugin::NotifyLibraryLoaded() { kNotifyLibraryLoaded(); }
void AndroidPlugin::Unload() { kUnload(); }
void AndroidPlugin::Quit() { kQuit(); }

void AndroidPlugin::RegisterVoidCallback(int32_t id, NativeVoidCallback c) { kRegisterVoidCallback(id, c); }
void AndroidPlugin::RegisterBoolCallback(int32_t id, NativeBoolCallback c) { kRegisterBoolCallback(id, c); }
void AndroidPlugin::RegisterIntCallback(int32_t id, NativeIntCallback c) { kRegisterIntCallback(id, c); }
void AndroidPlugin::RegisterInt2Callback(int32_t id, NativeInt2Callback c) { kRegisterInt2Callback(id, c); }
void AndroidPlugin::RegisterFloatCallback(int32_t id, NativeFloatCallback c) { kRegisterFloatCallback(id, c); }
void AndroidPlugin::RegisterFloat2Callback(int32_t id, NativeFloat2Callback c) { kRegisterFloat2Callback(id, c); }
void AndroidPlugin::RegisterDoubleCallback(int32_t id, NativeDoubleCallback c) { kRegisterDoubleCallback(id, c); }
void AndroidPlugin::RegisterStringCallback(int32_t id, NativeStringCallback c) { kRegisterStringCallback(id, c); }
void AndroidPlugin::RegisterObjectCallback(int32_t id, NativeObjectCallback c) { kRegisterObjectCallback(id, c); }
void AndroidPlugin::RegisterObject2StringCallback(int32_t id, NativeObject2StringCallback c) {
  kRegisterObject2StringCallback(id, c);
}
void AndroidPlugin::RegisterIntStringCallback(int32_t id, NativeIntStringCallback c) {
  kRegisterIntStringCallback(id, c);
}
void AndroidPlugin::RegisterString2Callback(int32_t id, NativeString2Callback c) { kRegisterString2Callback(id, c); }
void AndroidPlugin::RegisterString2BoolCallback(int32_t id, NativeString2BoolCallback c) {
  kRegisterString2BoolCallback(id, c);
}
void AndroidPlugin::RegisterString3Callback(int32_t id, NativeString3Callback c) { kRegisterString3Callback(id, c); }
void AndroidPlugin::UnregisterCallback(int32_t id) { kUnregisterCallback(id); }

intptr_t AndroidPlugin::NewStringUTF(const char* utf8) { return kNewStringUTF(utf8); }
const char* AndroidPlugin::GetStringUTFChars(intptr_t str) { return kGetStringUTFChars(str); }
void AndroidPlugin::ReleaseStringUTFChars(intptr_t str, const char* chars) { kReleaseStringUTFChars(str, chars); }
int32_t AndroidPlugin::GetCStringLength(const char* str) { return kGetCStringLength(str); }
int32_t AndroidPlugin::GetArrayLength(intptr_t array) { return kGetArrayLength(array); }
intptr_t AndroidPlugin::GetObjectArrayElement(intptr_t array, int32_t index) {
  return kGetObjectArrayElement(array, index);
}
void AndroidPlugin::DeleteGlobalRef(intptr_t obj) { kDeleteGlobalRef(obj); }
void AndroidPlugin::DeleteLocalRef(intptr_t obj) { kDeleteLocalRef(obj); }

intptr_t AndroidPlugin::GetInternalStoragePath() { return kGetInternalStoragePath(); }
int32_t AndroidPlugin::GetKeyboardHeight() { return kGetKeyboardHeight(); }

}  // namespace QuonCore::Native
