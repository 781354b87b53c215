/*
 * Forwards push requests to native symbols bound by name and receives their answers through one
 * registered id. Since all requests share the single onCallback target, nothing on this side tells
 * which request an answer belongs to; the receiver has only the text to go by. RegisterCallbacks
 * connects the id to the target, and Release empties it.
 */
#include "PushSDKPlugin.h"

#include "native/NativeHandOff.h"
#include "native/binding/NativeLibrary.h"

namespace QuonCore::Native::Android {

NativeTarget<void(std::optional<std::string>)> PushSDKPlugin::onCallback;

namespace {
// One word yields both names: TurnOn becomes kTurnOn, bound to "PushSDK_TurnOn". The word must
// match the native symbol exactly.
#define QUON_PUSH_ENTRY(name, signature) \
  constinit NativeEntry<signature> k##name { "PushSDK_" #name }
QUON_PUSH_ENTRY(GetInitResult, int32_t());
QUON_PUSH_ENTRY(TurnOn, void());
QUON_PUSH_ENTRY(TurnOff, void());
QUON_PUSH_ENTRY(CheckStatus, void());
QUON_PUSH_ENTRY(BindAccount, void(const char*));
QUON_PUSH_ENTRY(UnbindAccount, void());
QUON_PUSH_ENTRY(BindTag, void(const char*));
QUON_PUSH_ENTRY(UnbindTag, void(const char*));
QUON_PUSH_ENTRY(ListTag, void(int32_t));
QUON_PUSH_ENTRY(AddAlias, void(const char*));
QUON_PUSH_ENTRY(RemoveAlias, void(const char*));
QUON_PUSH_ENTRY(ListAlias, void());
QUON_PUSH_ENTRY(SetDoNotDisturb, void(const char*));
QUON_PUSH_ENTRY(CloseDoNotDisturb, void());
QUON_PUSH_ENTRY(ClearNotifications, void());
#undef QUON_PUSH_ENTRY
}  // namespace

// Registers the target's address, so a callback set afterwards is reached without a new
// registration.
void PushSDKPlugin::RegisterCallbacks() { NativeApi::RegisterStringCallback(1801, HandOff::KeptText<&onCallback>); }
// Only the held function is dropped; the id stays registered here.
void PushSDKPlugin::Release() { onCallback = nullptr; }

int32_t PushSDKPlugin::PushSDK_GetInitResult() { return kGetInitResult(); }
void PushSDKPlugin::PushSDK_TurnOn() { kTurnOn(); }
void PushSDKPlugin::PushSDK_TurnOff() { kTurnOff(); }
void PushSDKPlugin::PushSDK_CheckStatus() { kCheckStatus(); }
void PushSDKPlugin::PushSDK_BindAccount(const char* p) { kBindAccount(p); }
void PushSDKPlugin::PushSDK_UnbindAccount() { kUnbindAccount(); }
void PushSDKPlugin::PushSDK_BindTag(const char* p) { kBindTag(p); }
void PushSDKPlugin::PushSDK_UnbindTag(const char* p) { kUnbindTag(p); }
void PushSDKPlugin::PushSDK_ListTag(int32_t p) { kListTag(p); }
void PushSDKPlugin::PushSDK_AddAlias(const char* p) { kAddAlias(p); }
void PushSDKPlugin::PushSDK_RemoveAlias(const char* p) { kRemoveAlias(p); }
void PushSDKPlugin::PushSDK_ListAlias() { kListAlias(); }
void PushSDKPlugin::PushSDK_SetDoNotDisturb(const char* p) { kSetDoNotDisturb(p); }
void PushSDKPlugin::PushSDK_CloseDoNotDisturb() { kCloseDoNotDisturb(); }
void PushSDKPlugin::PushSDK_ClearNotifications() { kClearNotifications(); }

}  // namespace QuonCore::Native::Android
