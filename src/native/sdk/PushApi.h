/*
 * Declares a stateless, all-static interface to the push plugin, with strings as optionals so that
 * callers need not handle C pointers. Set the callback before making requests, or an early answer
 * finds no receiver.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace QuonCore::Api::Android {

// Lua's push SDK facade; every result arrives through the one callback. Main thread.
class PushApi {
 public:
  using Action = std::function<void(std::optional<std::string>)>;
  // Replaces the earlier action; an empty one leaves no receiver.
  static void SetCallback(Action action);
  static int32_t GetInitResult();
  static void TurnOn();
  static void TurnOff();
  static void CheckStatus();
  // nullopt and an empty string are distinct values here.
  static void BindAccount(const std::optional<std::string>& param);
  static void UnbindAccount();
  static void BindTag(const std::optional<std::string>& param);
  static void UnbindTag(const std::optional<std::string>& param);
  static void ListTag(int32_t param);
  static void AddAlias(const std::optional<std::string>& param);
  static void RemoveAlias(const std::optional<std::string>& param);
  static void ListAlias();
  static void SetDoNotDisturb(const std::optional<std::string>& param);
  static void CloseDoNotDisturb();
  static void ClearNotifications();
};

}  // namespace QuonCore::Api::Android
