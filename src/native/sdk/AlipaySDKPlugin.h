#pragma once
#include <optional>
#include <string>

#include "native/NativeApi.h"

namespace QuonCore::Native::Android {

// Alipay behind the plugin: one payment entry point; its result (id 1401) is
// delivered once to the target, which is then cleared. Main thread.
class AlipaySDKPlugin {
 public:
  static NativeTarget<void(std::optional<std::string>)> onPay;

  static void RegisterCallbacks();
  static void Release();
  static void AlipaySDK_Pay(const char* param);
};

}  // namespace QuonCore::Native::Android
