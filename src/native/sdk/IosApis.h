#pragma once
// The iOS twins of the SDK facades: the same shapes, inert on this build.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace QuonCore::Api::iOS {

using Action = std::function<void(std::optional<std::string>)>;

class QuickApi {
 public:
  static int32_t GetInitResult() { return -1; }
  // The action is discarded, so callers must not wait for a result after Login or Pay.
  static void SetCallback(const std::optional<std::string>&, Action) {}
  static void ReInit() {}
  static int32_t GetChannelType() { return -1; }
  static void Login() {}
  static void Logout() {}
  static bool IsShowExitDialog() { return false; }
  static void Exit() {}
  static void SetGameRoleInfo(const std::optional<std::string>&) {}
  static void Pay(const std::optional<std::string>&) {}
  static std::optional<std::string> GetOaid() { return std::nullopt; }
};

class HSApi {
 public:
  static int32_t GetInitResult() { return -1; }
  static void SetCallback(const std::optional<std::string>&, Action) {}
  static void Login() {}
  static void Logout() {}
  static void Pay(const std::optional<std::string>&) {}
  static void LogRole(const std::optional<std::string>&) {}
  static std::optional<std::string> GetGameId() { return std::nullopt; }
  static bool IsSendAppStore() { return false; }
  static bool HasExitDialog() { return false; }
  static void ShowExitDialog() {}
  static void SetFloatXY(const std::optional<std::string>&) {}
  static std::optional<std::string> GetOaid() { return std::nullopt; }
  static bool HasFunction(const std::optional<std::string>&) { return false; }
  static void CallFunction(const std::optional<std::string>&) {}
};

class PushApi {
 public:
  static void SetCallback(Action) {}
  static int32_t GetInitResult() { return -1; }
  static bool IsChannelOpened() { return false; }
  static void RegisterAPNS() {}
  static void TurnOn() {}
  static void TurnOff() {}
  static void CheckStatus() {}
  static void BindAccount(const std::optional<std::string>&) {}
  static void UnbindAccount() {}
  static void BindTag(const std::optional<std::string>&) {}
  static void UnbindTag(const std::optional<std::string>&) {}
  static void ListTag(int32_t) {}
  static void AddAlias(const std::optional<std::string>&) {}
  static void RemoveAlias(const std::optional<std::string>&) {}
  static void ListAlias() {}
  static void SetDoNotDisturb(const std::optional<std::string>&) {}
  static void CloseDoNotDisturb() {}
  static void ClearNotifications() {}
};

}  // namespace QuonCore::Api::iOS
