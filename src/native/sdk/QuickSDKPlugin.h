#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "native/NativeApi.h"

namespace QuonCore::Native::Android {

// The QuickSDK channel SDK behind the plugin: its entry points and result targets
// (ids 1001-1006, kept after each call). Targets are set and called on the main thread.
class QuickSDKPlugin {
 public:
  using Target = NativeTarget<void(std::optional<std::string>)>;
  static constexpr int32_t CODE_SUCCESS = 0;
  static constexpr int32_t CODE_FAILED = 1;
  static constexpr int32_t CODE_CANCEL = 2;

  static Target onInit, onLogin, onLogout, onSwitchAccount, onPay, onExit;

  static void RegisterCallbacks();
  static void Release();

  static int32_t QuickSDK_GetInitResult();
  static void QuickSDK_ReInit();
  static int32_t QuickSDK_GetChannelType();
  static void QuickSDK_Login();
  static void QuickSDK_Logout();
  static int32_t QuickSDK_IsShowExitDialog();
  static void QuickSDK_Exit();
  static void QuickSDK_SetGameRoleInfo(const char* param);
  static void QuickSDK_Pay(const char* param);
  static intptr_t QuickSDK_GetOaid();
  static intptr_t QuickSDK_GetExtrasConfig(const char* key);
  static int32_t QuickSDK_IsFunctionSupported(int32_t type);
  static void QuickSDK_CallFunction(int32_t type);
};

}  // namespace QuonCore::Native::Android
