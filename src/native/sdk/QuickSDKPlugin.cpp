/*
 * Binds the channel SDK's native symbols and the six targets that receive its results. Requests
 * such as login or payment return nothing and are answered through a target, while queries return
 * their value directly from the native call. RegisterCallbacks connects ids to targets, and
 * Release clears the targets.
 */
#include "QuickSDKPlugin.h"

#include "native/NativeHandOff.h"
#include "native/binding/NativeLibrary.h"

namespace QuonCore::Native::Android {

// Static, so there is one receiver per event for the whole process; QuickApi::SetCallback assigns
// them by name.
QuickSDKPlugin::Target QuickSDKPlugin::onInit, QuickSDKPlugin::onLogin, QuickSDKPlugin::onLogout,
    QuickSDKPlugin::onSwitchAccount, QuickSDKPlugin::onPay, QuickSDKPlugin::onExit;

namespace {
// Each entry spells out its symbol, and the compiler cannot compare the template signature with
// the library, so name and signature must be changed together with the native side.
constinit NativeEntry<int32_t()> kGetInitResult{"QuickSDK_GetInitResult"};
constinit NativeEntry<void()> kReInit{"QuickSDK_ReInit"};
constinit NativeEntry<int32_t()> kGetChannelType{"QuickSDK_GetChannelType"};
constinit NativeEntry<void()> kLogin{"QuickSDK_Login"};
constinit NativeEntry<void()> kLogout{"QuickSDK_Logout"};
constinit NativeEntry<int32_t()> kIsShowExitDialog{"QuickSDK_IsShowExitDialog"};
constinit NativeEntry<void()> kExit{"QuickSDK_Exit"};
constinit NativeEntry<void(const char*)> kSetGameRoleInfo{"QuickSDK_SetGameRoleInfo"};
constinit NativeEntry<void(const char*)> kPay{"QuickSDK_Pay"};
// The result is a string handle carried as an integer, not text; the caller has to convert it, as
// QuickApi::GetOaid does.
constinit NativeEntry<intptr_t()> kGetOaid{"QuickSDK_GetOaid"};
constinit NativeEntry<intptr_t(const char*)> kGetExtrasConfig{"QuickSDK_GetExtrasConfig"};
constinit NativeEntry<int32_t(int32_t)> kIsFunctionSupported{"QuickSDK_IsFunctionSupported"};
constinit NativeEntry<void(int32_t)> kCallFunction{"QuickSDK_CallFunction"};
}  // namespace

// Each id is tied to a target's address, so targets may be filled before or after this runs. The
// order 1001 to 1006 follows the declaration of the targets and must match the ids the native side
// sends.
void QuickSDKPlugin::RegisterCallbacks() {
  NativeApi::RegisterStringCallback(1001, HandOff::KeptText<&onInit>);
  NativeApi::RegisterStringCallback(1002, HandOff::KeptText<&onLogin>);
  NativeApi::RegisterStringCallback(1003, HandOff::KeptText<&onLogout>);
  NativeApi::RegisterStringCallback(1004, HandOff::KeptText<&onSwitchAccount>);
  NativeApi::RegisterStringCallback(1005, HandOff::KeptText<&onPay>);
  NativeApi::RegisterStringCallback(1006, HandOff::KeptText<&onExit>);
}

// A target added to the class needs a line here too, or its function and captures outlive the
// release.
void QuickSDKPlugin::Release() {
  onInit = nullptr;
  onLogin = nullptr;
  onLogout = nullptr;
  onSwitchAccount = nullptr;
  onPay = nullptr;
  onExit = nullptr;
}

int32_t QuickSDKPlugin::QuickSDK_GetInitResult() { return kGetInitResult(); }
void QuickSDKPlugin::QuickSDK_ReInit() { kReInit(); }
int32_t QuickSDKPlugin::QuickSDK_GetChannelType() { return kGetChannelType(); }
void QuickSDKPlugin::QuickSDK_Login() { kLogin(); }
void QuickSDKPlugin::QuickSDK_Logout() { kLogout(); }
// Stays an int as the native side returns it; QuickApi turns it into a bool.
int32_t QuickSDKPlugin::QuickSDK_IsShowExitDialog() { return kIsShowExitDialog(); }
void QuickSDKPlugin::QuickSDK_Exit() { kExit(); }
void QuickSDKPlugin::QuickSDK_SetGameRoleInfo(const char* param) { kSetGameRoleInfo(param); }
void QuickSDKPlugin::QuickSDK_Pay(const char* param) { kPay(param); }
intptr_t QuickSDKPlugin::QuickSDK_GetOaid() { return kGetOaid(); }
// Returns a raw handle like QuickSDK_GetOaid, but QuickApi has no wrapper for it, so a direct
// caller must do the conversion itself.
intptr_t QuickSDKPlugin::QuickSDK_GetExtrasConfig(const char* key) { return kGetExtrasConfig(key); }
int32_t QuickSDKPlugin::QuickSDK_IsFunctionSupported(int32_t type) { return kIsFunctionSupported(type); }
void QuickSDKPlugin::QuickSDK_CallFunction(int32_t type) { kCallFunction(type); }

}  // namespace QuonCore::Native::Android
