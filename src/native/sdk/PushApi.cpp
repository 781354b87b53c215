/*
 * Turns script-level push calls into calls on PushSDKPlugin and keeps no state of its own.
 * Optional strings go through WithCString, which supplies the const char* the plugin functions
 * take; the other calls are passed straight through.
 */
#include "PushApi.h"

#include "PushSDKPlugin.h"
#include "native/binding/NativeConverter.h"

namespace QuonCore::Api::Android {

using Plugin = Native::Android::PushSDKPlugin;

// Overwrites the plugin's single slot, so a second caller displaces the first.
// PushSDKPlugin::Release empties the same slot, after which the callback has to be set again.
void PushApi::SetCallback(Action action) { Plugin::onCallback = std::move(action); }
// The one call here that answers by return value instead of through the callback.
int32_t PushApi::GetInitResult() { return Plugin::PushSDK_GetInitResult(); }
void PushApi::TurnOn() { Plugin::PushSDK_TurnOn(); }
void PushApi::TurnOff() { Plugin::PushSDK_TurnOff(); }
void PushApi::CheckStatus() { Plugin::PushSDK_CheckStatus(); }
void PushApi::BindAccount(const std::optional<std::string>& p) { Native::WithCString(p, Plugin::PushSDK_BindAccount); }
void PushApi::UnbindAccount() { Plugin::PushSDK_UnbindAccount(); }
void PushApi::BindTag(const std::optional<std::string>& p) { Native::WithCString(p, Plugin::PushSDK_BindTag); }
void PushApi::UnbindTag(const std::optional<std::string>& p) { Native::WithCString(p, Plugin::PushSDK_UnbindTag); }
void PushApi::ListTag(int32_t param) { Plugin::PushSDK_ListTag(param); }
void PushApi::AddAlias(const std::optional<std::string>& p) { Native::WithCString(p, Plugin::PushSDK_AddAlias); }
void PushApi::RemoveAlias(const std::optional<std::string>& p) { Native::WithCString(p, Plugin::PushSDK_RemoveAlias); }
void PushApi::ListAlias() { Plugin::PushSDK_ListAlias(); }
void PushApi::SetDoNotDisturb(const std::optional<std::string>& p) {
  Native::WithCString(p, Plugin::PushSDK_SetDoNotDisturb);
}
void PushApi::CloseDoNotDisturb() { Plugin::PushSDK_CloseDoNotDisturb(); }
void PushApi::ClearNotifications() { Plugin::PushSDK_ClearNotifications(); }

}  // namespace QuonCore::Api::Android
