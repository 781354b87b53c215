/*
 * Binds each HSSDK function of the plugin library to a lazily resolved entry and wraps it in a
 * static method. Calls go straight through to the library, while results come back by callback id
 * to one of four targets. RegisterCallbacks ties the ids to the targets, and Release empties the
 * targets without removing the registrations.
 */
#include "HSSDKPlugin.h"

#include "native/NativeHandOff.h"
#include "native/binding/NativeLibrary.h"

namespace QuonCore::Native::Android {

HSSDKPlugin::Target HSSDKPlugin::onLogin, HSSDKPlugin::onLogout, HSSDKPlugin::onPay, HSSDKPlugin::onCallFunction;

namespace {
// The signature must agree with the exported function: binding goes by name alone and the address
// is cast unchecked. If binding fails, this entry returns 0, so a 0 result can also mean that the
// library is absent.
constinit NativeEntry<int32_t()> kGetInitResult{"HSSDK_GetInitResult"};
constinit NativeEntry<void()> kLogin{"HSSDK_Login"};
constinit NativeEntry<void()> kLogout{"HSSDK_Logout"};
constinit NativeEntry<void(const char*)> kPay{"HSSDK_Pay"};
constinit NativeEntry<void(const char*)> kLogRole{"HSSDK_LogRole"};
constinit NativeEntry<intptr_t()> kGetGameId{"HSSDK_GetGameId"};
constinit NativeEntry<int32_t()> kHasExitDialog{"HSSDK_HasExitDialog"};
constinit NativeEntry<void()> kShowExitDialog{"HSSDK_ShowExitDialog"};
constinit NativeEntry<void(const char*)> kSetFloatXY{"HSSDK_SetFloatXY"};
constinit NativeEntry<intptr_t()> kGetOaid{"HSSDK_GetOaid"};
constinit NativeEntry<int32_t(const char*)> kHasFunction{"HSSDK_HasFunction"};
constinit NativeEntry<void(const char*)> kCallFunction{"HSSDK_CallFunction"};
}  // namespace

void HSSDKPlugin::RegisterCallbacks() {
  // The target is a template argument, so each id has its own handler and the pairing is fixed
  // here. KeptText leaves the target set, so one login handler serves repeated logins.
  NativeApi::RegisterStringCallback(1101, HandOff::KeptText<&onLogin>);
  NativeApi::RegisterStringCallback(1102, HandOff::KeptText<&onLogout>);
  NativeApi::RegisterStringCallback(1103, HandOff::KeptText<&onPay>);
  NativeApi::RegisterStringCallback(1104, HandOff::KeptText<&onCallFunction>);
}

void HSSDKPlugin::Release() {
  onLogin = nullptr;
  onLogout = nullptr;
  onPay = nullptr;
  onCallFunction = nullptr;
}

int32_t HSSDKPlugin::HSSDK_GetInitResult() { return kGetInitResult(); }
void HSSDKPlugin::HSSDK_Login() { kLogin(); }
void HSSDKPlugin::HSSDK_Logout() { kLogout(); }
void HSSDKPlugin::HSSDK_Pay(const char* param) { kPay(param); }
void HSSDKPlugin::HSSDK_LogRole(const char* param) { kLogRole(param); }
// Returns a raw Java handle that the caller must release; HSApi does so through TakeJavaString.
intptr_t HSSDKPlugin::HSSDK_GetGameId() { return kGetGameId(); }
// An unbound entry gives 0, which HSApi reads as no exit dialog.
int32_t HSSDKPlugin::HSSDK_HasExitDialog() { return kHasExitDialog(); }
void HSSDKPlugin::HSSDK_ShowExitDialog() { kShowExitDialog(); }
void HSSDKPlugin::HSSDK_SetFloatXY(const char* param) { kSetFloatXY(param); }
intptr_t HSSDKPlugin::HSSDK_GetOaid() { return kGetOaid(); }
int32_t HSSDKPlugin::HSSDK_HasFunction(const char* param) { return kHasFunction(param); }
void HSSDKPlugin::HSSDK_CallFunction(const char* param) { kCallFunction(param); }

}  // namespace QuonCore::Native::Android
