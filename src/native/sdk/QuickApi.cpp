/*
 * Script-facing calls for the channel SDK, forwarded to QuickSDKPlugin. SetCallback picks one of
 * the plugin's six targets by name, and the remaining methods pass requests on, adapting strings,
 * flags and string handles between script and native forms.
 */
#include "QuickApi.h"

#include "QuickSDKPlugin.h"
#include "native/binding/NativeConverter.h"

namespace QuonCore::Api::Android {

using Plugin = Native::Android::QuickSDKPlugin;

int32_t QuickApi::GetInitResult() { return Plugin::QuickSDK_GetInitResult(); }

// A null name returns early, and an unknown one such as "login" leaves target null, so the action
// is discarded and existing targets stay as they were. A known name replaces the whole target, and
// an empty action clears it.
void QuickApi::SetCallback(const std::optional<std::string>& name, Action action) {
  if (!name) return;
  Plugin::Target* target = nullptr;
  if (*name == "Init") target = &Plugin::onInit;
  if (*name == "Login") target = &Plugin::onLogin;
  if (*name == "Logout") target = &Plugin::onLogout;
  if (*name == "SwitchAccount") target = &Plugin::onSwitchAccount;
  if (*name == "Pay") target = &Plugin::onPay;
  if (*name == "Exit") target = &Plugin::onExit;
  if (target) *target = std::move(action);
}

void QuickApi::ReInit() { Plugin::QuickSDK_ReInit(); }
int32_t QuickApi::GetChannelType() { return Plugin::QuickSDK_GetChannelType(); }
void QuickApi::Login() { Plugin::QuickSDK_Login(); }
void QuickApi::Logout() { Plugin::QuickSDK_Logout(); }
// The native side answers with an int; any nonzero value counts as true.
bool QuickApi::IsShowExitDialog() { return Plugin::QuickSDK_IsShowExitDialog() != 0; }
void QuickApi::Exit() { Plugin::QuickSDK_Exit(); }
void QuickApi::SetGameRoleInfo(const std::optional<std::string>& param) {
  Native::WithCString(param, Plugin::QuickSDK_SetGameRoleInfo);
}
void QuickApi::Pay(const std::optional<std::string>& param) { Native::WithCString(param, Plugin::QuickSDK_Pay); }
std::optional<std::string> QuickApi::GetOaid() { return Native::TakeJavaString(Plugin::QuickSDK_GetOaid()); }

}  // namespace QuonCore::Api::Android
