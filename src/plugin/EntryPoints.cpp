// The exported C surface; each entry point forwards to the plugin's own objects.
#include <cstring>

#include "CallbackTable.h"
#include "EntryGuard.h"
#include "EventPump.h"
#include "FakeSdk.h"
#include "HostConfig.h"
#include "ObjectTable.h"
#include "PluginExports.h"
#include "SystemWatch.h"

using namespace QuonPlugin;

namespace {
// Stores a callback of any signature as AnyCallback beside its kind. The kind is the only record
// of the real signature, and the pump casts back by it, so a wrong pairing here would make the
// later call undefined.
template <typename F>
void Put(int32_t id, CallbackKind kind, F function) {
  CallbackTable::Instance().Register(id, kind, reinterpret_cast<AnyCallback>(function));
}
}  // namespace

QUON_PLUGIN_EXPORT void Load(void) try { EventPump::Instance().Load(); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void NotifyLibraryLoaded(void) try { EventPump::Instance().NotifyLoaded(); }
QUON_PLUGIN_CATCH()
// Answers still waiting on the fake SDK's threads are cut short: nothing is delivered
// after Unload, and no thread outlives the session.
QUON_PLUGIN_EXPORT void Unload(void) try {
  SystemWatch::Instance().Stop();
  EventPump::Instance().Unload();
  FakeSdk::Instance().CancelWorkers();
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void Quit(void) try {
  SystemWatch::Instance().Stop();
  EventPump::Instance().Quit();
  FakeSdk::Instance().CancelWorkers();
}
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT void RegisterVoidCallback(int32_t id, NativeVoidCallback f) try { Put(id, CallbackKind::Void, f); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterBoolCallback(int32_t id, NativeBoolCallback f) try { Put(id, CallbackKind::Bool, f); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterIntCallback(int32_t id, NativeIntCallback f) try { Put(id, CallbackKind::Int, f); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterInt2Callback(int32_t id, NativeInt2Callback f) try { Put(id, CallbackKind::Int2, f); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterFloatCallback(int32_t id, NativeFloatCallback f) try {
  Put(id, CallbackKind::Float, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterFloat2Callback(int32_t id, NativeFloat2Callback f) try {
  Put(id, CallbackKind::Float2, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterDoubleCallback(int32_t id, NativeDoubleCallback f) try {
  Put(id, CallbackKind::Double, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterStringCallback(int32_t id, NativeStringCallback f) try {
  Put(id, CallbackKind::String, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterObjectCallback(int32_t id, NativeObjectCallback f) try {
  Put(id, CallbackKind::Object, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterObject2StringCallback(int32_t id, NativeObject2StringCallback f) try {
  Put(id, CallbackKind::Object2String, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterIntStringCallback(int32_t id, NativeIntStringCallback f) try {
  Put(id, CallbackKind::IntString, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterString2Callback(int32_t id, NativeString2Callback f) try {
  Put(id, CallbackKind::String2, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterString2BoolCallback(int32_t id, NativeString2BoolCallback f) try {
  Put(id, CallbackKind::String2Bool, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void RegisterString3Callback(int32_t id, NativeString3Callback f) try {
  Put(id, CallbackKind::String3, f);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void UnregisterCallback(int32_t id) try { CallbackTable::Instance().Unregister(id); }
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT intptr_t NewStringUTF(const char* utf8) try {
  if (!utf8) return 0;
  return ObjectTable::Instance().NewString(utf8, RefType::Local);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT const char* GetStringUTFChars(intptr_t str) try { return ObjectTable::Instance().AcquireChars(str); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void ReleaseStringUTFChars(intptr_t str, const char* chars) try {
  ObjectTable::Instance().ReleaseChars(str, chars);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT int32_t GetCStringLength(const char* str) try {
  return str ? static_cast<int32_t>(std::strlen(str)) : 0;
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t NewObjectArray(int32_t length) try {
  return ObjectTable::Instance().NewObjectArray(length, RefType::Local);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void SetObjectArrayElement(intptr_t array, int32_t index, intptr_t value) try {
  ObjectTable::Instance().SetArrayElement(array, index, value);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT int32_t GetArrayLength(intptr_t array) try { return ObjectTable::Instance().ArrayLength(array); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetObjectArrayElement(intptr_t array, int32_t index) try {
  return ObjectTable::Instance().ArrayElement(array, index);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t NewGlobalRef(intptr_t obj) try {
  return ObjectTable::Instance().AddRef(obj, RefType::Global) ? obj : 0;
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void DeleteGlobalRef(intptr_t obj) try { ObjectTable::Instance().DeleteRef(obj, RefType::Global); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void DeleteLocalRef(intptr_t obj) try { ObjectTable::Instance().DeleteRef(obj, RefType::Local); }
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT intptr_t GetInternalStoragePath(void) try {
  auto path = HostConfig::Instance().internalStoragePath();
  return path ? ObjectTable::Instance().NewString(std::move(*path), RefType::Global) : 0;
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT int32_t GetKeyboardHeight(void) try { return HostConfig::Instance().keyboardHeight(); }
QUON_PLUGIN_CATCH({})
