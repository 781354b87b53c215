#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "native/NativeApi.h"

namespace QuonCore::Native::Android {

// The HSSDK SDK behind the plugin: entry points and result targets (ids 1101-1104,
// kept after each call). Main thread.
class HSSDKPlugin {
 public:
  using Target = NativeTarget<void(std::optional<std::string>)>;
  static Target onLogin, onLogout, onPay, onCallFunction;

  static void RegisterCallbacks();
  static void Release();

  static int32_t HSSDK_GetInitResult();
  static void HSSDK_Login();
  static void HSSDK_Logout();
  static void HSSDK_Pay(const char* param);
  static void HSSDK_LogRole(const char* param);
  static intptr_t HSSDK_GetGameId();
  static int32_t HSSDK_HasExitDialog();
  static void HSSDK_ShowExitDialog();
  static void HSSDK_SetFloatXY(const char* param);
  static intptr_t HSSDK_GetOaid();
  static int32_t HSSDK_HasFunction(const char* param);
  static void HSSDK_CallFunction(const char* param);
};

}  // namespace QuonCore::Native::Android
