/*
 * Binds exported functions of the native plugin library to static C++ methods. A first block
 * declares one NativeEntry per function, holding its export name and signature; a second block
 * defines the methods, which pass their arguments to the matching entry and return its result
 * unchanged. Field and array access repeats for eight Java types, so macros generate that part of
 * both blocks from the same two lists. Handles are not checked, converted or released on the way
 * through; that is left to the callers.
 */
#include "AndroidPlugin.h"

#include "NativeLibrary.h"

namespace QuonCore::Native {
namespace {

// Each entry named exactly as the library exports it.
#define QUON_ENTRY(name, signature) \
  constinit NativeEntry<signature> k##name { #name }

// The macro makes both the variable kLoad and the string "Load" from its first argument. The
// compiler can't compare a signature with the library's, so one that differs still compiles and
// then passes wrong arguments. constinit makes the entries ready before dynamic initialisation
// starts, so static initialisers elsewhere may already use them.
QUON_ENTRY(Load, void());
QUON_ENTRY(NotifyLibraryLoaded, void());
QUON_ENTRY(Unload, void());
QUON_ENTRY(Quit, void());
// The parentheses keep the commas of a signature inside one macro argument, so QUON_ENTRY still
// sees two.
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
// Forms a pair with the next entry, as in JNI: the characters come from the handle and go back
// with that same handle and pointer.
QUON_ENTRY(GetStringUTFChars, const char*(intptr_t));
QUON_ENTRY(ReleaseStringUTFChars, void(intptr_t, const char*));
QUON_ENTRY(GetCStringLength, int32_t(const char*));
QUON_ENTRY(GetArrayLength, int32_t(intptr_t));
QUON_ENTRY(GetObjectArrayElement, intptr_t(intptr_t, int32_t));
QUON_ENTRY(DeleteGlobalRef, void(intptr_t));
QUON_ENTRY(DeleteLocalRef, void(intptr_t));
QUON_ENTRY(GetInternalStoragePath, intptr_t());
QUON_ENTRY(GetKeyboardHeight, int32_t());
QUON_ENTRY(FindClass, intptr_t(const char*));
// Expands to four entries for a kind: Int gives kGetStaticIntField, kSetStaticIntField,
// kGetIntField and kSetIntField. The names are pasted here before QUON_ENTRY is expanded in turn,
// so its string is the finished name, such as "GetIntField". The last entry brings its own
// semicolon, which is why the list is expanded below without one.
#define QUON_FIELD_ENTRY(Kind, T)                                     \
  QUON_ENTRY(GetStatic##Kind##Field, T(intptr_t, const char*));       \
  QUON_ENTRY(SetStatic##Kind##Field, void(intptr_t, const char*, T)); \
  QUON_ENTRY(Get##Kind##Field, T(intptr_t, const char*));             \
  QUON_ENTRY(Set##Kind##Field, void(intptr_t, const char*, T));
#define QUON_ARRAY_ENTRY(Kind, E)                     \
  QUON_ENTRY(Get##Kind##ArrayElements, E*(intptr_t)); \
  QUON_ENTRY(Release##Kind##ArrayElements, void(intptr_t, E*, int32_t));
// Eight kinds times four give 32 field entries. Java's byte is signed but is carried here as
// uint8_t, so a field holding -1 reads as 255; Char is one 16-bit UTF-16 unit, not always a whole
// character.
#define QUON_EACH_KIND(M) \
  M(Bool, int32_t)        \
  M(Byte, uint8_t)        \
  M(Char, uint16_t)       \
  M(Short, int16_t)       \
  M(Int, int32_t)         \
  M(Long, int64_t)        \
  M(Float, float)         \
  M(Double, double)
// Differs from the field list in Bool: a single field value travels as int32_t, but JNI boolean
// arrays hold one byte per element, and stepping through them as int32_t would take four elements
// at a time. Eight kinds times two give 16 array entries.
#define QUON_EACH_ARRAY(M) \
  M(Bool, uint8_t)         \
  M(Byte, uint8_t)         \
  M(Char, uint16_t)        \
  M(Short, int16_t)        \
  M(Int, int32_t)          \
  M(Long, int64_t)         \
  M(Float, float)          \
  M(Double, double)
QUON_EACH_KIND(QUON_FIELD_ENTRY)
QUON_EACH_ARRAY(QUON_ARRAY_ENTRY)
QUON_ENTRY(GetStaticObjectField, intptr_t(intptr_t, const char*, const char*));
QUON_ENTRY(SetStaticObjectField, void(intptr_t, const char*, const char*, intptr_t));
// The object field entries are written out because they take one more string than the signatures
// in QUON_FIELD_ENTRY have room for.
QUON_ENTRY(GetObjectField, intptr_t(intptr_t, const char*, const char*));
QUON_ENTRY(SetObjectField, void(intptr_t, const char*, const char*, intptr_t));
QUON_ENTRY(GetVectorSize, int32_t(intptr_t));
QUON_ENTRY(GetVectorElement, intptr_t(intptr_t, int32_t));
QUON_ENTRY(GetDeviceInfo, intptr_t());
QUON_ENTRY(GetNetworkInfo, intptr_t());
QUON_ENTRY(GetDeviceState, intptr_t());
QUON_ENTRY(GetMemoryInfo, intptr_t());
QUON_ENTRY(GetAppMetaData, intptr_t(const char*));
QUON_ENTRY(SelectImage, void(int32_t));
QUON_ENTRY(GetClipboardText, void());
QUON_ENTRY(SetClipboardText, void(const char*));
QUON_ENTRY(ScanQRCode, void());
QUON_ENTRY(CropImage, void(const char*));
QUON_ENTRY(Photograph, void(const char*));
QUON_ENTRY(CheckPermission, int32_t(const char*));
QUON_ENTRY(RequestPermission, void(const char*));
QUON_ENTRY(OpenUrl, void(const char*));
QUON_ENTRY(OpenWebView, void(const char*, const char*));
QUON_ENTRY(CloseWebView, void());
QUON_ENTRY(Vibrate, void());
QUON_ENTRY(SetStatusBarVisible, void(int32_t));
QUON_ENTRY(SetStatusBarColor, void(const char*));
QUON_ENTRY(CreateQRCode, int32_t(const char*));
QUON_ENTRY(SaveThumbnail, int32_t(const char*));
// Returns one byte, where the two entries above return four. The width has to match the export,
// because reading a wider type than the library returns may pick up bits it did not set.
QUON_ENTRY(SaveImageToPhotoAlbum, uint8_t(const char*));
QUON_ENTRY(GetZipEntryComment, intptr_t(const char*));
QUON_ENTRY(GetAppLaunchInfo, intptr_t());
QUON_ENTRY(GetPackageInfo, intptr_t());
QUON_ENTRY(GetAllPackageInfos, intptr_t());
QUON_ENTRY(GetProcessNames, intptr_t());
QUON_ENTRY(GetUniqueID, intptr_t());
QUON_ENTRY(GetExternalStoragePath, intptr_t());
QUON_ENTRY(GetScreenEdges, intptr_t());
// 64 bits, so a count can go past the 2147483647 that an int32_t holds.
QUON_ENTRY(GetReceiveByteNum, int64_t());
QUON_ENTRY(GetTransmitByteNum, int64_t());
QUON_ENTRY(GetScreenScale, float());
QUON_ENTRY(ShowEditDialog, void(const char*, intptr_t));
QUON_ENTRY(HideEditDialog, void());
QUON_ENTRY(NewEditTextStyle, intptr_t());
QUON_ENTRY(SetEditText, void(const char*));

#undef QUON_ENTRY

}  // namespace

void AndroidPlugin::Load() { kLoad(); }
void AndroidPlugin::NotifyLibraryLoaded() { kNotifyLibraryLoaded(); }
void AndroidPlugin::Unload() { kUnload(); }
void AndroidPlugin::Quit() { kQuit(); }

// The callbacks are plain function pointers without a user-data argument, so a lambda with
// captures can't be passed and a handler has to reach its state through statics. The method used
// must fit what the id delivers: id 2 carries an integer, so NativeApi registers it through
// RegisterIntCallback.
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
// OnSelectImage takes a 0 from here as a null element and skips it; the other handles it treats as
// global references and gives back through DeleteGlobalRef.
intptr_t AndroidPlugin::GetObjectArrayElement(intptr_t array, int32_t index) {
  return kGetObjectArrayElement(array, index);
}
void AndroidPlugin::DeleteGlobalRef(intptr_t obj) { kDeleteGlobalRef(obj); }
// Not interchangeable with DeleteGlobalRef: JNI local references belong to the thread that
// received them, global ones don't.
void AndroidPlugin::DeleteLocalRef(intptr_t obj) { kDeleteLocalRef(obj); }

intptr_t AndroidPlugin::GetInternalStoragePath() { return kGetInternalStoragePath(); }
int32_t AndroidPlugin::GetKeyboardHeight() { return kGetKeyboardHeight(); }

intptr_t AndroidPlugin::FindClass(const char* name) { return kFindClass(name); }
// For Long, the third line becomes a GetLongField that returns int64_t and calls kGetLongField(o,
// n). The parameter order must stay that of QUON_FIELD_ENTRY, with the value last in the setters.
#define QUON_FIELD_DEF(Kind, T)                                                                                    \
  T AndroidPlugin::GetStatic##Kind##Field(intptr_t c, const char* n) { return kGetStatic##Kind##Field(c, n); }     \
  void AndroidPlugin::SetStatic##Kind##Field(intptr_t c, const char* n, T v) { kSetStatic##Kind##Field(c, n, v); } \
  T AndroidPlugin::Get##Kind##Field(intptr_t o, const char* n) { return kGet##Kind##Field(o, n); }                 \
  void AndroidPlugin::Set##Kind##Field(intptr_t o, const char* n, T v) { kSet##Kind##Field(o, n, v); }
#define QUON_ARRAY_DEF(Kind, E)                                                                   \
  E* AndroidPlugin::Get##Kind##ArrayElements(intptr_t a) { return kGet##Kind##ArrayElements(a); } \
  void AndroidPlugin::Release##Kind##ArrayElements(intptr_t a, E* e, int32_t m) {                 \
    kRelease##Kind##ArrayElements(a, e, m);                                                       \
  }
// Expanding the lists a second time keeps the types of entries and methods equal. A new kind needs
// a line in the list and matching declarations in the class; the entries and definitions then
// follow.
QUON_EACH_KIND(QUON_FIELD_DEF)
QUON_EACH_ARRAY(QUON_ARRAY_DEF)
#undef QUON_FIELD_DEF
#undef QUON_ARRAY_DEF
intptr_t AndroidPlugin::GetStaticObjectField(intptr_t c, const char* n, const char* s) {
  return kGetStaticObjectField(c, n, s);
}
void AndroidPlugin::SetStaticObjectField(intptr_t c, const char* n, const char* s, intptr_t v) {
  kSetStaticObjectField(c, n, s, v);
}
intptr_t AndroidPlugin::GetObjectField(intptr_t o, const char* n, const char* s) { return kGetObjectField(o, n, s); }
void AndroidPlugin::SetObjectField(intptr_t o, const char* n, const char* s, intptr_t v) {
  kSetObjectField(o, n, s, v);
}
int32_t AndroidPlugin::GetVectorSize(intptr_t v) { return kGetVectorSize(v); }
intptr_t AndroidPlugin::GetVectorElement(intptr_t v, int32_t i) { return kGetVectorElement(v, i); }

// The handle is passed up as it comes. NativeApi hands it to TakeJavaString through ReadRecord;
// another caller has to see to its release itself.
intptr_t AndroidPlugin::GetDeviceInfo() { return kGetDeviceInfo(); }
intptr_t AndroidPlugin::GetNetworkInfo() { return kGetNetworkInfo(); }
intptr_t AndroidPlugin::GetDeviceState() { return kGetDeviceState(); }
intptr_t AndroidPlugin::GetMemoryInfo() { return kGetMemoryInfo(); }
intptr_t AndroidPlugin::GetAppMetaData(const char* key) { return kGetAppMetaData(key); }
// No result comes back from this call: the images arrive through callback id 31. In the same way
// the clipboard text comes through id 32, a scan through 39, a crop through 42 and a photo through
// 43.
void AndroidPlugin::SelectImage(int32_t maxSelection) { kSelectImage(maxSelection); }
void AndroidPlugin::GetClipboardText() { kGetClipboardText(); }
void AndroidPlugin::SetClipboardText(const char* text) { kSetClipboardText(text); }
void AndroidPlugin::ScanQRCode() { kScanQRCode(); }
void AndroidPlugin::CropImage(const char* param) { kCropImage(param); }
void AndroidPlugin::Photograph(const char* param) { kPhotograph(param); }
// Answers by its return value, while RequestPermission below is answered through id 46.
int32_t AndroidPlugin::CheckPermission(const char* name) { return kCheckPermission(name); }
void AndroidPlugin::RequestPermission(const char* param) { kRequestPermission(param); }
void AndroidPlugin::OpenUrl(const char* url) { kOpenUrl(url); }
void AndroidPlugin::OpenWebView(const char* url, const char* headers) { kOpenWebView(url, headers); }
void AndroidPlugin::CloseWebView() { kCloseWebView(); }
void AndroidPlugin::Vibrate() { kVibrate(); }
void AndroidPlugin::SetStatusBarVisible(int32_t visible) { kSetStatusBarVisible(visible); }
void AndroidPlugin::SetStatusBarColor(const char* color) { kSetStatusBarColor(color); }
// Takes its arguments as one JSON text, such as QRCodeParam::ToJson writes; SaveThumbnail does the
// same with ThumbnailParam.
int32_t AndroidPlugin::CreateQRCode(const char* paramJson) { return kCreateQRCode(paramJson); }
int32_t AndroidPlugin::SaveThumbnail(const char* paramJson) { return kSaveThumbnail(paramJson); }
uint8_t AndroidPlugin::SaveImageToPhotoAlbum(const char* path) { return kSaveImageToPhotoAlbum(path); }
intptr_t AndroidPlugin::GetZipEntryComment(const char* path) { return kGetZipEntryComment(path); }
intptr_t AndroidPlugin::GetAppLaunchInfo() { return kGetAppLaunchInfo(); }
intptr_t AndroidPlugin::GetPackageInfo() { return kGetPackageInfo(); }
intptr_t AndroidPlugin::GetAllPackageInfos() { return kGetAllPackageInfos(); }
intptr_t AndroidPlugin::GetProcessNames() { return kGetProcessNames(); }
intptr_t AndroidPlugin::GetUniqueID() { return kGetUniqueID(); }
intptr_t AndroidPlugin::GetExternalStoragePath() { return kGetExternalStoragePath(); }
// NativeApi::GetScreenEdge doesn't go through this method and answers none by itself.
intptr_t AndroidPlugin::GetScreenEdges() { return kGetScreenEdges(); }
int64_t AndroidPlugin::GetReceiveByteNum() { return kGetReceiveByteNum(); }
int64_t AndroidPlugin::GetTransmitByteNum() { return kGetTransmitByteNum(); }
float AndroidPlugin::GetScreenScale() { return kGetScreenScale(); }
void AndroidPlugin::ShowEditDialog(const char* text, intptr_t style) { kShowEditDialog(text, style); }
void AndroidPlugin::HideEditDialog() { kHideEditDialog(); }
intptr_t AndroidPlugin::NewEditTextStyle() { return kNewEditTextStyle(); }
void AndroidPlugin::SetEditText(const char* text) { kSetEditText(text); }

}  // namespace QuonCore::Native

#undef QUON_EACH_KIND
#undef QUON_EACH_ARRAY
