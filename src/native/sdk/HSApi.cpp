/*
 * Translates between the script-facing types and the plugin's C types. Text goes in through
 * WithCString, which skips the call for null or empty text, and handles come back through
 * TakeJavaString, which copies and releases them. Results of the asynchronous calls arrive later
 * at the targets that SetCallback fills, so a callback should be set before the call it belongs
 * to.
 */
#include "HSApi.h"

#include "HSSDKPlugin.h"
#include "native/binding/NativeConverter.h"

namespace QuonCore::Api::Android {

using Plugin = Native::Android::HSSDKPlugin;

int32_t HSApi::GetInitResult() { return Plugin::HSSDK_GetInitResult(); }

void HSApi::SetCallback(const std::optional<std::string>& name, Action action) {
  if (!name) return;
  // Stays null for an unknown name, and the action is then dropped without touching a target.
  Plugin::Target* target = nullptr;
  if (*name == "Login") target = &Plugin::onLogin;
  if (*name == "Logout") target = &Plugin::onLogout;
  if (*name == "Pay") target = &Plugin::onPay;
  if (*name == "CallFunction") target = &Plugin::onCallFunction;
  if (target) *target = std::move(action);
}

void HSApi::Login() { Plugin::HSSDK_Login(); }
void HSApi::Logout() { Plugin::HSSDK_Logout(); }
void HSApi::Pay(const std::optional<std::string>& param) { Native::WithCString(param, Plugin::HSSDK_Pay); }
void HSApi::LogRole(const std::optional<std::string>& param) { Native::WithCString(param, Plugin::HSSDK_LogRole); }
// A missing library or symbol yields handle 0, which comes out as none.
std::optional<std::string> HSApi::GetGameId() { return Native::TakeJavaString(Plugin::HSSDK_GetGameId()); }
bool HSApi::HasExitDialog() { return Plugin::HSSDK_HasExitDialog() != 0; }
void HSApi::ShowExitDialog() { Plugin::HSSDK_ShowExitDialog(); }
void HSApi::SetFloatXY(const std::optional<std::string>& param) {
  Native::WithCString(param, Plugin::HSSDK_SetFloatXY);
}
std::optional<std::string> HSApi::GetOaid() { return Native::TakeJavaString(Plugin::HSSDK_GetOaid()); }
bool HSApi::HasFunction(const std::optional<std::string>& param) {
  // This default is the answer when WithCString skips the lambda; otherwise the lambda overwrites
  // it before WithCString returns.
  bool result = false;
  Native::WithCString(param, [&](const char* text) { result = Plugin::HSSDK_HasFunction(text) != 0; });
  return result;
}
void HSApi::CallFunction(const std::optional<std::string>& param) {
  Native::WithCString(param, Plugin::HSSDK_CallFunction);
}

}  // namespace QuonCore::Api::Android
