#include "LuaSysApi.h"
#include "lua/LuaBind.h"
#include "native/sdk/AlipayApi.h"
#include "native/sdk/HSApi.h"
#include "native/sdk/IosApis.h"
#include "native/sdk/PlaySDKPlugin.h"
#include "native/sdk/PushApi.h"
#include "native/sdk/QuickApi.h"
#include "native/sdk/QuickSDKPlugin.h"

namespace QuonCore::Api {
namespace {

using Text = std::optional<std::string>;
using TextAction = std::function<void(Text)>;
using Native::NativeTarget;

// A Lua string for an entry point taking a C string (nil passes a null pointer).
template <void (*Entry)(const char*)>
void WithCString(const Text& text) {
  // An empty string stays distinct from nil: it passes a pointer to an empty C string, not null.
  // The characters belong to text and are valid only during the call, so an Entry that keeps them
  // must copy them. Read as a C string, the text ends at its first zero byte.
  Entry(text ? text->c_str() : nullptr);
}

template <class Target, class F>
void TargetProperty(QuonLua::LuaStaticClass& table, const char* name, Target& target, QuonLua::LuaDoc doc) {
  table.Property(
      name, [&target] { return target.function(); }, [&target](F f) { target = std::move(f); }, std::move(doc));
}

// The iOS twins have the Android facades' shapes (parameters and results read the same)
// and do nothing on this build.
QuonLua::LuaDoc Twin(bool inert, QuonLua::LuaDoc doc, const char* inertResult = nullptr) {
  if (!inert) return doc;
  doc.text += inertResult ? std::string(" (iOS; does nothing on this build and returns ") + inertResult + ")"
                          : std::string(" (iOS; does nothing on this build)");
  return doc;
}

// Text arguments: nil or "" returns at once without calling the SDK.
QuonLua::LuaParam TextParam(const char* name, const std::string& what) {
  return {name, what + "; nil or \"\" does nothing"};
}
QuonLua::LuaParam Callback(const char* text) { return {"action", text, {}, {"result"}}; }

// The QuickSDK facade and its iOS twin have the same shape.
template <class A>
void BindQuickApi(QuonLua::LuaEnv& env, const char* path, bool inert) {
  QuonLua::LuaStaticClass(env, path,
                          inert ? "The QuickSDK channel SDK's iOS facade; inert on this build"
                                : "The QuickSDK channel SDK: login, payment and exit; results arrive through "
                                  "SetCallback's functions")
      .Function("GetInitResult", &A::GetInitResult,
                Twin(inert, {.text = "The SDK's initialisation result", .returns = "the SDK's own code"}, "-1"))
      .Function("SetCallback", &A::SetCallback,
                Twin(inert, {"Sets the function told one kind of result; kept until replaced",
                             {{"name",
                               "\"Init\", \"Login\", \"Logout\", \"SwitchAccount\", \"Pay\" or \"Exit\", exact "
                               "case; another name does nothing"},
                              Callback("told the result text on the main thread; nil clears it")}}))
      .Function("ReInit", &A::ReInit, Twin(inert, {"Asks the SDK to initialise again"}))
      .Function("GetChannelType", &A::GetChannelType,
                Twin(inert, {.text = "The channel's type", .returns = "the SDK's own number"}, "-1"))
      .Function("Login", &A::Login, Twin(inert, {"Starts the SDK's login; the result goes to the Login callback"}))
      .Function("Logout", &A::Logout, Twin(inert, {"Logs out; the result goes to the Logout callback"}))
      .Function("IsShowExitDialog", &A::IsShowExitDialog,
                Twin(inert, {"Whether the SDK shows an exit dialog of its own"}, "false"))
      .Function("Exit", &A::Exit, Twin(inert, {"Asks the SDK to exit; the result goes to the Exit callback"}))
      .Function("SetGameRoleInfo", &A::SetGameRoleInfo,
                Twin(inert, {"Tells the SDK the player's role", {TextParam("param", "the role, as the SDK reads it")}}))
      .Function("Pay", &A::Pay,
                Twin(inert, {"Starts a payment; the result goes to the Pay callback",
                             {TextParam("param", "the order, as the SDK reads it")}}))
      .Function("GetOaid", &A::GetOaid,
                Twin(inert, {.text = "The device's advertising identifier (OAID)", .returns = "nil when there is none"},
                     "nil"));
}

template <class A>
QuonLua::LuaStaticClass BindHSApi(QuonLua::LuaEnv& env, const char* path, bool inert) {
  QuonLua::LuaStaticClass table(env, path,
                                inert ? "The HSSDK SDK's iOS facade; inert on this build"
                                      : "The HSSDK SDK: login, payment, role reports and SDK functions; results "
                                        "arrive through SetCallback's functions");
  table
      .Function("GetInitResult", &A::GetInitResult,
                Twin(inert, {.text = "The SDK's initialisation result", .returns = "the SDK's own code"}, "-1"))
      .Function("SetCallback", &A::SetCallback,
                Twin(inert, {"Sets the function told one kind of result; kept until replaced",
                             {{"name",
                               "\"Login\", \"Logout\", \"Pay\" or \"CallFunction\", exact case; another name "
                               "does nothing"},
                              Callback("told the result text on the main thread; nil clears it")}}))
      .Function("Login", &A::Login, Twin(inert, {"Starts the SDK's login; the result goes to the Login callback"}))
      .Function("Logout", &A::Logout, Twin(inert, {"Logs out; the result goes to the Logout callback"}))
      .Function("Pay", &A::Pay,
                Twin(inert, {"Starts a payment; the result goes to the Pay callback",
                             {TextParam("param", "the order, as the SDK reads it")}}))
      .Function(
          "LogRole", &A::LogRole,
          Twin(inert, {"Reports the player's role to the SDK", {TextParam("param", "the role, as the SDK reads it")}}))
      .Function("GetGameId", &A::GetGameId,
                Twin(inert, {.text = "The SDK's game id", .returns = "nil when there is none"}, "nil"))
      .Function("HasExitDialog", &A::HasExitDialog,
                Twin(inert, {"Whether the SDK has an exit dialog of its own"}, "false"))
      .Function("ShowExitDialog", &A::ShowExitDialog, Twin(inert, {"Shows the SDK's exit dialog"}))
      .Function(
          "SetFloatXY", &A::SetFloatXY,
          Twin(inert, {"Places the SDK's floating button", {TextParam("param", "the place, as the SDK reads it")}}))
      .Function("GetOaid", &A::GetOaid,
                Twin(inert, {.text = "The device's advertising identifier (OAID)", .returns = "nil when there is none"},
                     "nil"))
      .Function("HasFunction", &A::HasFunction,
                Twin(inert,
                     {"Whether the SDK offers a function; false for nil or \"\" without asking it",
                      {{"param", "the function, as the SDK names it"}}},
                     "false"))
      .Function("CallFunction", &A::CallFunction,
                Twin(inert, {"Calls an SDK function; the result goes to the CallFunction callback",
                             {TextParam("param", "the call, as the SDK reads it")}}));
  return table;
}

template <class A>
QuonLua::LuaStaticClass BindPushApi(QuonLua::LuaEnv& env, const char* path, bool inert) {
  const char* const kAnswer = "; the answer goes to the callback";
  QuonLua::LuaStaticClass table(env, path,
                                inert ? "The push SDK's iOS facade; inert on this build"
                                      : "The push SDK: notifications, accounts, tags and aliases; every result "
                                        "arrives through the one callback");
  table
      .Function("SetCallback", &A::SetCallback,
                Twin(inert, {"Sets the function told every push result, whatever the request",
                             {Callback("told the result text on the main thread; nil clears it")}}))
      .Function("GetInitResult", &A::GetInitResult,
                Twin(inert, {.text = "The SDK's initialisation result", .returns = "the SDK's own code"}, "-1"))
      .Function("TurnOn", &A::TurnOn, Twin(inert, {"Turns push notifications on"}))
      .Function("TurnOff", &A::TurnOff, Twin(inert, {"Turns push notifications off"}))
      .Function("CheckStatus", &A::CheckStatus,
                Twin(inert, {std::string("Asks whether push notifications are on") + kAnswer}))
      .Function("BindAccount", &A::BindAccount,
                Twin(inert, {"Binds the device to an account", {TextParam("param", "the account")}}))
      .Function("UnbindAccount", &A::UnbindAccount, Twin(inert, {"Unbinds the device from its account"}))
      .Function("BindTag", &A::BindTag,
                Twin(inert, {"Binds tags", {TextParam("param", "the tags, as the SDK reads them")}}))
      .Function("UnbindTag", &A::UnbindTag,
                Twin(inert, {"Unbinds tags", {TextParam("param", "the tags, as the SDK reads them")}}))
      .Function("ListTag", &A::ListTag,
                Twin(inert, {std::string("Asks for the bound tags") + kAnswer,
                             {{"param", "whose tags, as the SDK numbers them; passed as it is"}}}))
      .Function("AddAlias", &A::AddAlias, Twin(inert, {"Adds an alias", {TextParam("param", "the alias")}}))
      .Function("RemoveAlias", &A::RemoveAlias, Twin(inert, {"Removes an alias", {TextParam("param", "the alias")}}))
      .Function("ListAlias", &A::ListAlias, Twin(inert, {std::string("Asks for the aliases") + kAnswer}))
      .Function("SetDoNotDisturb", &A::SetDoNotDisturb,
                Twin(inert, {"Sets the quiet hours", {TextParam("param", "the hours, as the SDK reads them")}}))
      .Function("CloseDoNotDisturb", &A::CloseDoNotDisturb, Twin(inert, {"Ends the quiet hours"}))
      .Function("ClearNotifications", &A::ClearNotifications, Twin(inert, {"Removes the notifications shown"}));
  return table;
}

}  // namespace

void RegisterLuaSdkApis(QuonLua::LuaEnv& env) {
  {
    BindQuickApi<Android::QuickApi>(env, "QuonCore.Api.Android.QuickApi", false);
    using P = Native::Android::QuickSDKPlugin;
    QuonLua::LuaStaticClass(env, "QuonCore.Native.Android.QuickSDKPlugin",
                            "The QuickSDK bridge's result codes, for comparing the SDK's results")
        .Constant("CODE_SUCCESS", P::CODE_SUCCESS, {"Success"})
        .Constant("CODE_FAILED", P::CODE_FAILED, {"Failure"})
        .Constant("CODE_CANCEL", P::CODE_CANCEL, {"Cancelled by the player"});
  }
  BindHSApi<Android::HSApi>(env, "QuonCore.Api.Android.HSApi", false);
  BindPushApi<Android::PushApi>(env, "QuonCore.Api.Android.PushApi", false);
  QuonLua::LuaStaticClass(env, "QuonCore.Api.Android.AlipayApi", "Alipay payments")
      .Function("Pay", &Android::AlipayApi::Pay,
                {"Starts a payment; its one result goes to the action",
                 {Callback("told the result text once on the main thread; not kept when param is nil or \"\""),
                  TextParam("param", "the order, as the SDK reads it")}});
  {
    using P = Native::Android::PlaySDKPlugin;
    QuonLua::LuaStaticClass play(env, "QuonCore.Native.Android.PlaySDKPlugin",
                                 "The app-store billing and sign-in SDK: set a target, call an entry point, and the "
                                 "answer reaches the target on the main thread; targets are kept after each call");
    const auto text = [](const char* what) { return QuonLua::LuaDoc{.text = what, .args = {"result"}}; };
    TargetProperty<P::Target, TextAction>(play, "onConnect", P::onConnect, text("Told PlaySDK_Connect's answer"));
    TargetProperty<P::Target, TextAction>(play, "onQuerySkuDetails", P::onQuerySkuDetails,
                                          text("Told PlaySDK_QuerySkuDetails's answer"));
    TargetProperty<P::Target, TextAction>(
        play, "onQueryPurchases", P::onQueryPurchases,
        text("Told the answer of PlaySDK_QueryPurchases and PlaySDK_QueryPurchaseHistory"));
    TargetProperty<NativeTarget<void(int)>, std::function<void(int)>>(
        play, "onLoadReward", P::onLoadReward,
        {.text = "Told PlaySDK_LoadRewardedSku's result code", .args = {"code"}});
    TargetProperty<P::Target, TextAction>(play, "onConsume", P::onConsume, text("Told PlaySDK_Consume's answer"));
    TargetProperty<NativeTarget<void(int)>, std::function<void(int)>>(
        play, "onPriceChange", P::onPriceChange,
        {.text = "Told PlaySDK_LaunchPriceChangeConfirmationFlow's result code", .args = {"code"}});
    TargetProperty<P::Target, TextAction>(play, "onPurchasesUpdate", P::onPurchasesUpdate,
                                          text("Told each purchase update, such as PlaySDK_LaunchBillingFlow's"));
    TargetProperty<NativeTarget<void(bool)>, std::function<void(bool)>>(
        play, "onCheckConnected", P::onCheckConnected,
        {.text = "Told PlaySDK_CheckConnected's answer", .args = {"connected"}});
    TargetProperty<P::Target, TextAction>(play, "onCheckFeatureSupported", P::onCheckFeatureSupported,
                                          text("Told PlaySDK_CheckFeatureSupported's answer"));
    TargetProperty<P::Target, TextAction>(play, "onCheckSignInAccount", P::onCheckSignInAccount,
                                          text("Told PlaySDK_CheckSignInAccount's answer"));
    TargetProperty<P::Target, TextAction>(play, "onSignIn", P::onSignIn, text("Told PlaySDK_SignIn's answer"));
    TargetProperty<NativeTarget<void()>, std::function<void()>>(play, "onSignOut", P::onSignOut,
                                                                {"Called when PlaySDK_SignOut is done"});
    const QuonLua::LuaParam request{"param", "the request, as the SDK reads it; nil passes none"};
    play.Function("PlaySDK_Connect", &P::PlaySDK_Connect, {"Connects to the billing service; answers onConnect"})
        .Function("PlaySDK_Disconnect", &P::PlaySDK_Disconnect, {"Disconnects from the billing service"})
        .Function("PlaySDK_CheckConnected", &P::PlaySDK_CheckConnected,
                  {"Asks whether the billing service is connected; answers onCheckConnected"})
        .Function("PlaySDK_CheckSignInAccount", &P::PlaySDK_CheckSignInAccount,
                  {"Asks for the signed-in account; answers onCheckSignInAccount"})
        .Function("PlaySDK_SignIn", &P::PlaySDK_SignIn, {"Starts the sign-in; answers onSignIn"})
        .Function("PlaySDK_SignOut", &P::PlaySDK_SignOut, {"Signs out; answers onSignOut"})
        .Function("PlaySDK_CheckFeatureSupported", &WithCString<&P::PlaySDK_CheckFeatureSupported>,
                  {"Asks whether a billing feature is supported; answers onCheckFeatureSupported",
                   {{"feature", "the feature's name; nil passes none"}}})
        .Function("PlaySDK_QuerySkuDetails", &WithCString<&P::PlaySDK_QuerySkuDetails>,
                  {"Asks for product details; answers onQuerySkuDetails", {request}})
        .Function("PlaySDK_QueryPurchases", &WithCString<&P::PlaySDK_QueryPurchases>,
                  {"Asks for the owned purchases; answers onQueryPurchases", {request}})
        .Function("PlaySDK_QueryPurchaseHistory", &WithCString<&P::PlaySDK_QueryPurchaseHistory>,
                  {"Asks for the purchase history; answers onQueryPurchases", {request}})
        .Function("PlaySDK_LaunchBillingFlow", &WithCString<&P::PlaySDK_LaunchBillingFlow>,
                  {"Starts a purchase; the purchase reaches onPurchasesUpdate", {request}})
        .Function("PlaySDK_LaunchPriceChangeConfirmationFlow",
                  &WithCString<&P::PlaySDK_LaunchPriceChangeConfirmationFlow>,
                  {"Asks the player to confirm a price change; answers onPriceChange", {request}})
        .Function("PlaySDK_LoadRewardedSku", &WithCString<&P::PlaySDK_LoadRewardedSku>,
                  {"Loads a rewarded product; answers onLoadReward", {request}})
        .Function(
            "PlaySDK_Consume", &WithCString<&P::PlaySDK_Consume>,
            {"Consumes a purchase; answers onConsume", {{"purchaseToken", "the purchase's token; nil passes none"}}});
  }
  BindQuickApi<iOS::QuickApi>(env, "QuonCore.Api.iOS.QuickApi", true);
  // The iOS twins' own members follow the shared ones.
  BindHSApi<iOS::HSApi>(env, "QuonCore.Api.iOS.HSApi", true)
      .Function("IsSendAppStore", &iOS::HSApi::IsSendAppStore,
                {.text = "Whether purchases go through the App Store", .returns = "always false on this build"});
  BindPushApi<iOS::PushApi>(env, "QuonCore.Api.iOS.PushApi", true)
      .Function("IsChannelOpened", &iOS::PushApi::IsChannelOpened,
                {.text = "Whether the push channel is open", .returns = "always false on this build"})
      .Function("RegisterAPNS", &iOS::PushApi::RegisterAPNS,
                {"Registers for Apple push notifications (does nothing on this build)"});
}

}  // namespace QuonCore::Api
