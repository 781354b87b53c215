#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "native/NativeApi.h"

namespace QuonCore::Native::Android {

// The push SDK behind the plugin; every result, whatever the request, arrives as one
// string through id 1801 (kept after each call). Main thread.
class PushSDKPlugin {
 public:
  static NativeTarget<void(std::optional<std::string>)> onCallback;

  static void RegisterCallbacks();
  static void Release();

  static int32_t PushSDK_GetInitResult();
  static void PushSDK_TurnOn();
  static void PushSDK_TurnOff();
  static void PushSDK_CheckStatus();
  static void PushSDK_BindAccount(const char* param);
  static void PushSDK_UnbindAccount();
  static void PushSDK_BindTag(const char* param);
  static void PushSDK_UnbindTag(const char* param);
  static void PushSDK_ListTag(int32_t param);
  static void PushSDK_AddAlias(const char* param);
  static void PushSDK_RemoveAlias(const char* param);
  static void PushSDK_ListAlias();
  static void PushSDK_SetDoNotDisturb(const char* param);
  static void PushSDK_CloseDoNotDisturb();
  static void PushSDK_ClearNotifications();
};

}  // namespace QuonCore::Native::Android
