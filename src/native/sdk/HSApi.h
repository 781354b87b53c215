#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace QuonCore::Api::Android {

// Lua's HSSDK facade. Main thread.
class HSApi {
 public:
  using Action = std::function<void(std::optional<std::string>)>;
  static int32_t GetInitResult();
  // "Login", "Logout", "Pay" or "CallFunction"; other names do nothing.
  static void SetCallback(const std::optional<std::string>& name, Action action);
  static void Login();
  static void Logout();
  static void Pay(const std::optional<std::string>& param);
  static void LogRole(const std::optional<std::string>& param);
  static std::optional<std::string> GetGameId();
  static bool HasExitDialog();
  static void ShowExitDialog();
  static void SetFloatXY(const std::optional<std::string>& param);
  static std::optional<std::string> GetOaid();
  // False for null or empty text, without asking the library.
  static bool HasFunction(const std::optional<std::string>& param);
  static void CallFunction(const std::optional<std::string>& param);
};

}  // namespace QuonCore::Api::Android
