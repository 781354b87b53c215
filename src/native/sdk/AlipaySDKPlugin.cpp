/*
 * Binds the Alipay entry point and routes its result to onPay.
 */
#include "AlipaySDKPlugin.h"

#include "native/NativeHandOff.h"
#include "native/binding/NativeLibrary.h"

namespace QuonCore::Native::Android {

NativeTarget<void(std::optional<std::string>)> AlipaySDKPlugin::onPay;

namespace {
constinit NativeEntry<void(const char*)> kPay{"AlipaySDK_Pay"};
}

// OnceText fits a single payment: another result needs onPay to be set again.
void AlipaySDKPlugin::RegisterCallbacks() { NativeApi::RegisterStringCallback(1401, HandOff::OnceText<&onPay>); }
void AlipaySDKPlugin::Release() { onPay = nullptr; }
void AlipaySDKPlugin::AlipaySDK_Pay(const char* param) { kPay(param); }

}  // namespace QuonCore::Native::Android
