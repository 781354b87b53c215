#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "native/NativeApi.h"

namespace QuonCore::Native::Android {

// The app-store billing and sign-in SDK behind the plugin. Public: scripts set its
// targets (ids 1301-1312, kept after each call) and call its entry points directly.
// Main thread.
class PlaySDKPlugin {
 public:
  using Target = NativeTarget<void(std::optional<std::string>)>;
  static Target onConnect, onQuerySkuDetails, onQueryPurchases, onConsume, onPurchasesUpdate, onCheckFeatureSupported,
      onCheckSignInAccount, onSignIn;
  static NativeTarget<void(int)> onLoadReward, onPriceChange;
  static NativeTarget<void(bool)> onCheckConnected;
  static NativeTarget<void()> onSignOut;

  static void RegisterCallbacks();
  static void Release();

  static void PlaySDK_Connect();
  static void PlaySDK_Disconnect();
  static void PlaySDK_CheckConnected();
  static void PlaySDK_CheckSignInAccount();
  static void PlaySDK_SignIn();
  static void PlaySDK_SignOut();
  static void PlaySDK_CheckFeatureSupported(const char* param);
  static void PlaySDK_QuerySkuDetails(const char* param);
  static void PlaySDK_QueryPurchases(const char* param);
  static void PlaySDK_QueryPurchaseHistory(const char* param);
  static void PlaySDK_LaunchBillingFlow(const char* param);
  static void PlaySDK_LaunchPriceChangeConfirmationFlow(const char* param);
  static void PlaySDK_LoadRewardedSku(const char* param);
  static void PlaySDK_Consume(const char* param);
};

}  // namespace QuonCore::Native::Android
