/*
 * Sends store and sign-in requests into a native library and routes the answers back to script
 * functions. A request goes out through a PlaySDK_ function, which forwards to a file-local entry
 * bound to a native symbol by name. It returns nothing, so an answer can only come back
 * separately, through a numbered callback that RegisterCallbacks ties to one of the static
 * targets. The targets are shared by the whole process and hold one function each, so setting one
 * replaces its previous receiver. Release empties them again.
 */
#include "PlaySDKPlugin.h"

#include "native/NativeHandOff.h"
#include "native/binding/NativeLibrary.h"

namespace QuonCore::Native::Android {

// These eight share one text signature, which lets Release clear them in a single loop.
PlaySDKPlugin::Target PlaySDKPlugin::onConnect, PlaySDKPlugin::onQuerySkuDetails, PlaySDKPlugin::onQueryPurchases,
    PlaySDKPlugin::onConsume, PlaySDKPlugin::onPurchasesUpdate, PlaySDKPlugin::onCheckFeatureSupported,
    PlaySDKPlugin::onCheckSignInAccount, PlaySDKPlugin::onSignIn;
// The type of each target must agree with the Register call and the HandOff form used for its id
// in RegisterCallbacks.
NativeTarget<void(int)> PlaySDKPlugin::onLoadReward, PlaySDKPlugin::onPriceChange;
NativeTarget<void(bool)> PlaySDKPlugin::onCheckConnected;
NativeTarget<void()> PlaySDKPlugin::onSignOut;

namespace {
// Builds the variable and the symbol from one word: Connect gives kConnect, bound to
// "PlaySDK_Connect". Renaming an entry therefore changes the symbol that is asked for. constinit
// makes the compiler reject an entry that would need code to run at startup, so the entries are
// usable whatever the order of static initialization.
#define QUON_PLAY_ENTRY(name, signature) \
  constinit NativeEntry<signature> k##name { "PlaySDK_" #name }
// The signature is written by hand and the symbol is only a string, so the compiler cannot check
// one against the other; both must follow the native library.
QUON_PLAY_ENTRY(Connect, void());
QUON_PLAY_ENTRY(Disconnect, void());
QUON_PLAY_ENTRY(CheckConnected, void());
QUON_PLAY_ENTRY(CheckSignInAccount, void());
QUON_PLAY_ENTRY(SignIn, void());
QUON_PLAY_ENTRY(SignOut, void());
QUON_PLAY_ENTRY(CheckFeatureSupported, void(const char*));
QUON_PLAY_ENTRY(QuerySkuDetails, void(const char*));
QUON_PLAY_ENTRY(QueryPurchases, void(const char*));
QUON_PLAY_ENTRY(QueryPurchaseHistory, void(const char*));
QUON_PLAY_ENTRY(LaunchBillingFlow, void(const char*));
QUON_PLAY_ENTRY(LaunchPriceChangeConfirmationFlow, void(const char*));
QUON_PLAY_ENTRY(LoadRewardedSku, void(const char*));
QUON_PLAY_ENTRY(Consume, void(const char*));
#undef QUON_PLAY_ENTRY
}  // namespace

// Binds each id to the address of a target, not to its present content, so scripts can set or
// replace a target later without registering again. The ids are a contract with the native side:
// swapping two text ids would still compile but deliver answers to the wrong target.
void PlaySDKPlugin::RegisterCallbacks() {
  NativeApi::RegisterStringCallback(1301, HandOff::KeptText<&onConnect>);
  NativeApi::RegisterStringCallback(1302, HandOff::KeptText<&onQuerySkuDetails>);
  NativeApi::RegisterStringCallback(1303, HandOff::KeptText<&onQueryPurchases>);
  // 1304 and 1306 carry an int, 1308 a bool and 1312 nothing; the rest carry text.
  NativeApi::RegisterIntCallback(1304, HandOff::KeptInt<&onLoadReward>);
  NativeApi::RegisterStringCallback(1305, HandOff::KeptText<&onConsume>);
  NativeApi::RegisterIntCallback(1306, HandOff::KeptInt<&onPriceChange>);
  NativeApi::RegisterStringCallback(1307, HandOff::KeptText<&onPurchasesUpdate>);
  NativeApi::RegisterBoolCallback(1308, HandOff::KeptBool<&onCheckConnected>);
  NativeApi::RegisterStringCallback(1309, HandOff::KeptText<&onCheckFeatureSupported>);
  NativeApi::RegisterStringCallback(1310, HandOff::KeptText<&onCheckSignInAccount>);
  NativeApi::RegisterStringCallback(1311, HandOff::KeptText<&onSignIn>);
  NativeApi::RegisterVoidCallback(1312, HandOff::KeptVoid<&onSignOut>);
}

// Drops the functions held by the targets, and with them whatever those functions captured. The
// ids stay registered here, still pointing at the emptied targets.
void PlaySDKPlugin::Release() {
  for (Target* t : {&onConnect, &onQuerySkuDetails, &onQueryPurchases, &onConsume, &onPurchasesUpdate,
                    &onCheckFeatureSupported, &onCheckSignInAccount, &onSignIn}) {
    *t = nullptr;
  }
  // Cleared one by one because their types differ from Target and cannot join the loop.
  onLoadReward = nullptr;
  onPriceChange = nullptr;
  onCheckConnected = nullptr;
  onSignOut = nullptr;
}

void PlaySDKPlugin::PlaySDK_Connect() { kConnect(); }
void PlaySDKPlugin::PlaySDK_Disconnect() { kDisconnect(); }
void PlaySDKPlugin::PlaySDK_CheckConnected() { kCheckConnected(); }
void PlaySDKPlugin::PlaySDK_CheckSignInAccount() { kCheckSignInAccount(); }
void PlaySDKPlugin::PlaySDK_SignIn() { kSignIn(); }
void PlaySDKPlugin::PlaySDK_SignOut() { kSignOut(); }
// The text is passed on as the caller's own pointer, null included, so it must stay valid at least
// until the call returns.
void PlaySDKPlugin::PlaySDK_CheckFeatureSupported(const char* p) { kCheckFeatureSupported(p); }
void PlaySDKPlugin::PlaySDK_QuerySkuDetails(const char* p) { kQuerySkuDetails(p); }
void PlaySDKPlugin::PlaySDK_QueryPurchases(const char* p) { kQueryPurchases(p); }
void PlaySDKPlugin::PlaySDK_QueryPurchaseHistory(const char* p) { kQueryPurchaseHistory(p); }
void PlaySDKPlugin::PlaySDK_LaunchBillingFlow(const char* p) { kLaunchBillingFlow(p); }
void PlaySDKPlugin::PlaySDK_LaunchPriceChangeConfirmationFlow(const char* p) { kLaunchPriceChangeConfirmationFlow(p); }
void PlaySDKPlugin::PlaySDK_LoadRewardedSku(const char* p) { kLoadRewardedSku(p); }
void PlaySDKPlugin::PlaySDK_Consume(const char* p) { kConsume(p); }

}  // namespace QuonCore::Native::Android
