#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace QuonCore::Api::Android {

// Lua's QuickSDK facade. Main thread.
class QuickApi {
 public:
  using Action = std::function<void(std::optional<std::string>)>;
  static int32_t GetInitResult();
  // "Init", "Login", "Logout", "SwitchAccount", "Pay" or "Exit" (exact case) selects
  // the target; other names do nothing.
  static void SetCallback(const std::optional<std::string>& name, Action action);
  static void ReInit();
  static int32_t GetChannelType();
  static void Login();
  static void Logout();
  static bool IsShowExitDialog();
  static void Exit();
  static void SetGameRoleInfo(const std::optional<std::string>& param);
  static void Pay(const std::optional<std::string>& param);
  static std::optional<std::string> GetOaid();
};

}  // namespace QuonCore::Api::Android
