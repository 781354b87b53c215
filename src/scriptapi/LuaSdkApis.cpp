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
  Entry(text ? text->c_str() : nullptr);
}

template <class Target, class F>
void TargetProperty(QuonLua::LuaStaticClass& table, const char* name, Target& target) {
  table.Property(
      name, [&target] { return target.function(); }, [&target](F f) { target = std::move(f); });
}

// The QuickSDK facade and its iOS twin have the same shape.
template <class A>
void BindQuickApi(QuonLua::LuaEnv& env, const char* path) {
  QuonLua::LuaStaticClass(env, path)
      .Function("GetInitResult", &A::GetInitResult)
      .Function("SetCallback", &A::SetCallback)
      .Function("ReInit", &A::ReInit)
      .Function("GetChannelType", &A::GetChannelType)
      .Function("Login", &A::Login)
      .Function("Logout", &A::Logout)
      .Function("IsShowExitDialog", &A::IsShowExitDialog)
      .Function("Exit", &A::Exit)
      .Function("SetGameRoleInfo", &A::SetGameRoleInfo)
      .Function("Pay", &A::Pay)
      .Function("GetOaid", &A::GetOaid);
}

}  // namespace

void RegisterLuaSdkApis(QuonLua::LuaEnv& env) {
  {
    BindQuickApi<Android::QuickApi>(env, "QuonCore.Api.Android.QuickApi");
    using P = Native::Android::QuickSDKPlugin;
    QuonLua::LuaStaticClass(env, "QuonCore.Native.Android.QuickSDKPlugin")
        .Constant("CODE_SUCCESS", P::CODE_SUCCESS)
        .Constant("CODE_FAILED", P::CODE_FAILED)
        .Constant("CODE_CANCEL", P::CODE_CANCEL);
  }
  {
    using A = Android::HSApi;
    QuonLua::LuaStaticClass(env, "QuonCore.Api.Android.HSApi")
        .Function("GetInitResult", &A::GetInitResult)
        .Function("SetCallback", &A::SetCallback)
        .Function("Login", &A::Login)
        .Function("Logout", &A::Logout)
        .Function("Pay", &A::Pay)
        .Function("LogRole", &A::LogRole)
        .Function("GetGameId", &A::GetGameId)
        .Function("HasExitDialog", &A::HasExitDialog)
        .Function("ShowExitDialog", &A::ShowExitDialog)
        .Function("SetFloatXY", &A::SetFloatXY)
        .Function("GetOaid", &A::GetOaid)
        .Function("HasFunction", &A::HasFunction)
        .Function("CallFunction", &A::CallFunction);
  }
  {
    using A = Android::PushApi;
    QuonLua::LuaStaticClass(env, "QuonCore.Api.Android.PushApi")
        .Function("SetCallback", &A::SetCallback)
        .Function("GetInitResult", &A::GetInitResult)
        .Function("TurnOn", &A::TurnOn)
        .Function("TurnOff", &A::TurnOff)
        .Function("CheckStatus", &A::CheckStatus)
        .Function("BindAccount", &A::BindAccount)
        .Function("UnbindAccount", &A::UnbindAccount)
        .Function("BindTag", &A::BindTag)
        .Function("UnbindTag", &A::UnbindTag)
        .Function("ListTag", &A::ListTag)
        .Function("AddAlias", &A::AddAlias)
        .Function("RemoveAlias", &A::RemoveAlias)
        .Function("ListAlias", &A::ListAlias)
        .Function("SetDoNotDisturb", &A::SetDoNotDisturb)
        .Function("CloseDoNotDisturb", &A::CloseDoNotDisturb)
        .Function("ClearNotifications", &A::ClearNotifications);
  }
  QuonLua::LuaStaticClass(env, "QuonCore.Api.Android.AlipayApi").Function("Pay", &Android::AlipayApi::Pay);
  {
    using P = Native::Android::PlaySDKPlugin;
    QuonLua::LuaStaticClass play(env, "QuonCore.Native.Android.PlaySDKPlugin");
    TargetProperty<P::Target, TextAction>(play, "onConnect", P::onConnect);
    TargetProperty<P::Target, TextAction>(play, "onQuerySkuDetails", P::onQuerySkuDetails);
    TargetProperty<P::Target, TextAction>(play, "onQueryPurchases", P::onQueryPurchases);
    TargetProperty<NativeTarget<void(int)>, std::function<void(int)>>(play, "onLoadReward", P::onLoadReward);
    TargetProperty<P::Target, TextAction>(play, "onConsume", P::onConsume);
    TargetProperty<NativeTarget<void(int)>, std::function<void(int)>>(play, "onPriceChange", P::onPriceChange);
    TargetProperty<P::Target, TextAction>(play, "onPurchasesUpdate", P::onPurchasesUpdate);
    TargetProperty<NativeTarget<void(bool)>, std::function<void(bool)>>(play, "onCheckConnected", P::onCheckConnected);
    TargetProperty<P::Target, TextAction>(play, "onCheckFeatureSupported", P::onCheckFeatureSupported);
    TargetProperty<P::Target, TextAction>(play, "onCheckSignInAccount", P::onCheckSignInAccount);
    TargetProperty<P::Target, TextAction>(play, "onSignIn", P::onSignIn);
    TargetProperty<NativeTarget<void()>, std::function<void()>>(play, "onSignOut", P::onSignOut);
    play.Function("PlaySDK_Connect", &P::PlaySDK_Connect)
        .Function("PlaySDK_Disconnect", &P::PlaySDK_Disconnect)
        .Function("PlaySDK_CheckConnected", &P::PlaySDK_CheckConnected)
        .Function("PlaySDK_CheckSignInAccount", &P::PlaySDK_CheckSignInAccount)
        .Function("PlaySDK_SignIn", &P::PlaySDK_SignIn)
        .Function("PlaySDK_SignOut", &P::PlaySDK_SignOut)
        .Function("PlaySDK_CheckFeatureSupported", &WithCString<&P::PlaySDK_CheckFeatureSupported>)
        .Function("PlaySDK_QuerySkuDetails", &WithCString<&P::PlaySDK_QuerySkuDetails>)
        .Function("PlaySDK_QueryPurchases", &WithCString<&P::PlaySDK_QueryPurchases>)
        .Function("PlaySDK_QueryPurchaseHistory", &WithCString<&P::PlaySDK_QueryPurchaseHistory>)
        .Function("PlaySDK_LaunchBillingFlow", &WithCString<&P::PlaySDK_LaunchBillingFlow>)
        .Function("PlaySDK_LaunchPriceChangeConfirmationFlow",
                  &WithCString<&P::PlaySDK_LaunchPriceChangeConfirmationFlow>)
        .Function("PlaySDK_LoadRewardedSku", &WithCString<&P::PlaySDK_LoadRewardedSku>)
        .Function("PlaySDK_Consume", &WithCString<&P::PlaySDK_Consume>);
  }
  BindQuickApi<iOS::QuickApi>(env, "QuonCore.Api.iOS.QuickApi");
  {
    using A = iOS::HSApi;
    QuonLua::LuaStaticClass(env, "QuonCore.Api.iOS.HSApi")
        .Function("GetInitResult", &A::GetInitResult)
        .Function("SetCallback", &A::SetCallback)
        .Function("Login", &A::Login)
        .Function("Logout", &A::Logout)
        .Function("Pay", &A::Pay)
        .Function("LogRole", &A::LogRole)
        .Function("GetGameId", &A::GetGameId)
        .Function("IsSendAppStore", &A::IsSendAppStore)
        .Function("HasExitDialog", &A::HasExitDialog)
        .Function("ShowExitDialog", &A::ShowExitDialog)
        .Function("SetFloatXY", &A::SetFloatXY)
        .Function("GetOaid", &A::GetOaid)
        .Function("HasFunction", &A::HasFunction)
        .Function("CallFunction", &A::CallFunction);
  }
  {
    using A = iOS::PushApi;
    QuonLua::LuaStaticClass(env, "QuonCore.Api.iOS.PushApi")
        .Function("SetCallback", &A::SetCallback)
        .Function("GetInitResult", &A::GetInitResult)
        .Function("IsChannelOpened", &A::IsChannelOpened)
        .Function("RegisterAPNS", &A::RegisterAPNS)
        .Function("TurnOn", &A::TurnOn)
        .Function("TurnOff", &A::TurnOff)
        .Function("CheckStatus", &A::CheckStatus)
        .Function("BindAccount", &A::BindAccount)
        .Function("UnbindAccount", &A::UnbindAccount)
        .Function("BindTag", &A::BindTag)
        .Function("UnbindTag", &A::UnbindTag)
        .Function("ListTag", &A::ListTag)
        .Function("AddAlias", &A::AddAlias)
        .Function("RemoveAlias", &A::RemoveAlias)
        .Function("ListAlias", &A::ListAlias)
        .Function("SetDoNotDisturb", &A::SetDoNotDisturb)
        .Function("CloseDoNotDisturb", &A::CloseDoNotDisturb)
        .Function("ClearNotifications", &A::ClearNotifications);
  }
}

}  // namespace QuonCore::Api
