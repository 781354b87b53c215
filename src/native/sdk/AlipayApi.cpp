/*
 * Stores the caller's action as the payment target, then passes the text to the plugin.
 */
#include "AlipayApi.h"

#include "AlipaySDKPlugin.h"
#include "native/binding/NativeConverter.h"

namespace QuonCore::Api::Android {

void AlipayApi::Pay(Action action, const std::optional<std::string>& param) {
  Native::WithCString(param, [&](const char* text) {
    // Set before the call, so a result that comes back at once already finds its target.
    Native::Android::AlipaySDKPlugin::onPay = std::move(action);
    Native::Android::AlipaySDKPlugin::AlipaySDK_Pay(text);
  });
}

}  // namespace QuonCore::Api::Android
