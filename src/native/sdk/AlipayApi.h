#pragma once
#include <functional>
#include <optional>
#include <string>

namespace QuonCore::Api::Android {

// Lua's Alipay facade. Main thread.
class AlipayApi {
 public:
  using Action = std::function<void(std::optional<std::string>)>;
  // Null or empty text does nothing and stores nothing; otherwise the action becomes
  // the target of this payment's one result.
  static void Pay(Action action, const std::optional<std::string>& param);
};

}  // namespace QuonCore::Api::Android
