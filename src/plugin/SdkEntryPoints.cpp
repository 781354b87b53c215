// QuickSDK_, HSSDK_, PlaySDK_, PushSDK_ and AlipaySDK_ entry points over the fake SDK.
#include <nlohmann/json.hpp>
#include <string>

#include "EntryGuard.h"
#include "FakeSdk.h"
#include "PluginExports.h"
#include "Services.h"

using namespace QuonPlugin;
using nlohmann::json;

namespace {

FakeSdk& Sdk() { return FakeSdk::Instance(); }

// The default answers are JSON records; these build the common shapes.
std::string Record(const json& fields) { return Dump(fields); }

// Sends the record as JSON text under the String kind. Dump swaps bytes that are not UTF-8 for
// U+FFFD, so caller text echoed in a record cannot make serialising throw out of an entry point.
void AnswerText(const char* entry, int32_t id, json record) {
  Sdk().Answer(entry, id, CallbackKind::String, Record(std::move(record)));
}

// Turns the value Returned gives for this entry into an int: true and false become 1 and 0, an
// integer is narrowed to 32 bits, and a value of another kind, such as 2.5 or a string, yields the
// fallback.
int32_t ReturnedInt(const char* entry, int32_t fallback) {
  const json value = Sdk().Returned(entry, fallback);
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return value.is_number_integer() ? static_cast<int32_t>(value.get<int64_t>()) : fallback;
}

// JSON null becomes handle 0. A string is passed on without quotes, and other values become their
// JSON text, so a number 5 arrives as "5". The handle carries a global reference that the caller
// has to delete.
intptr_t ReturnedText(const char* entry, const std::string& fallback) {
  const json value = Sdk().Returned(entry, fallback);
  if (value.is_null()) return 0;
  return GlobalString(value.is_string() ? value.get<std::string>() : Dump(value));
}

// Built from fixed arguments, unlike Token, so the QuickSDK, HSSDK and PlaySDK answers all draw
// the account id from the same source.
std::string Uid() { return FakeSdk::HostToken("", 1).substr(0, 10); }
// The number comes from NextSerial, which also feeds the order numbers, so logins and payments
// share one sequence.
std::string Token() { return FakeSdk::HostToken("tk", Sdk().NextSerial() + 100); }
// Lays 32 characters out in groups of 8, 4, 4, 4 and 12, which is why two tokens are joined.
// substr throws when its start lies past the end, so the joined text needs at least 20 characters,
// and 32 for a full last group.
std::string Oaid() {
  const std::string h = FakeSdk::HostToken("", 7) + FakeSdk::HostToken("", 8);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20, 12);
}

// The order fields a payment request carries, echoed in its answer.
json OrderOf(const json& param) {
  // Absent keys are left out instead of being set to null, and a present value keeps its JSON
  // type. contains is false for anything but an object, so other input gives an empty order.
  json order = json::object();
  for (const char* key : {"orderId", "cpOrderId", "goodsId", "productId", "amount", "price", "extrasParams"}) {
    if (param.contains(key)) order[key] = param[key];
  }
  return order;
}

void PushAnswer(const char* entry, json extra = json::object()) {
  // The action is the entry name without its 8-character prefix: "PushSDK_TurnOn" gives "TurnOn".
  // An entry name passed here must therefore start with "PushSDK_".
  json record{{"action", std::string(entry).substr(8)}, {"code", 0}};
  // update overwrites equal keys, so an extra field named action or code would replace the one set
  // above.
  record.update(extra);
  AnswerText(entry, 1801, std::move(record));
}

}  // namespace

// QuickSDK
QUON_PLUGIN_EXPORT int32_t QuickSDK_GetInitResult(void) try { return ReturnedInt("QuickSDK_GetInitResult", 0); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void QuickSDK_ReInit(void) try {
  AnswerText("QuickSDK_ReInit", 1001, {{"code", 0}, {"msg", "init success"}});
}
QUON_SDK_CATCH(1001)
QUON_PLUGIN_EXPORT int32_t QuickSDK_GetChannelType(void) try { return ReturnedInt("QuickSDK_GetChannelType", 0); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void QuickSDK_Login(void) try {
  AnswerText("QuickSDK_Login", 1002,
             {{"code", 0},
              {"msg", "login success"},
              {"uid", Uid()},
              {"userName", "player_" + Uid().substr(0, 4)},
              {"token", Token()},
              {"channelType", ReturnedInt("QuickSDK_GetChannelType", 0)}});
}
QUON_SDK_CATCH(1002)
QUON_PLUGIN_EXPORT void QuickSDK_Logout(void) try {
  AnswerText("QuickSDK_Logout", 1003, {{"code", 0}, {"msg", "logout success"}});
}
QUON_SDK_CATCH(1003)
QUON_PLUGIN_EXPORT int32_t QuickSDK_IsShowExitDialog(void) try { return ReturnedInt("QuickSDK_IsShowExitDialog", 0); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void QuickSDK_Exit(void) try { AnswerText("QuickSDK_Exit", 1006, {{"code", 0}, {"msg", "exit"}}); }
QUON_SDK_CATCH(1006)
QUON_PLUGIN_EXPORT void QuickSDK_SetGameRoleInfo(const char* param) try { NativeLog("QuickSDK role " + Text(param)); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void QuickSDK_Pay(const char* param) try {
  json record{{"code", 0}, {"msg", "pay success"}, {"sdkOrderId", "QK" + std::to_string(1000000 + Sdk().NextSerial())}};
  record.update(OrderOf(FakeSdk::Param(param)));
  AnswerText("QuickSDK_Pay", 1005, std::move(record));
}
QUON_SDK_CATCH(1005)
QUON_PLUGIN_EXPORT intptr_t QuickSDK_GetOaid(void) try { return ReturnedText("QuickSDK_GetOaid", Oaid()); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t QuickSDK_GetExtrasConfig(const char* key) try {
  return ReturnedText("QuickSDK_GetExtrasConfig", Dump(json{{"key", Text(key)}, {"value", ""}}));
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT int32_t QuickSDK_IsFunctionSupported(int32_t) try {
  return ReturnedInt("QuickSDK_IsFunctionSupported", 0);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void QuickSDK_CallFunction(int32_t type) try {
  NativeLog("QuickSDK function " + std::to_string(type));
}
QUON_PLUGIN_CATCH()

// HSSDK
QUON_PLUGIN_EXPORT int32_t HSSDK_GetInitResult(void) try { return ReturnedInt("HSSDK_GetInitResult", 0); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void HSSDK_Login(void) try {
  AnswerText("HSSDK_Login", 1101, {{"code", 0}, {"msg", "login success"}, {"uid", Uid()}, {"token", Token()}});
}
QUON_SDK_CATCH(1101)
QUON_PLUGIN_EXPORT void HSSDK_Logout(void) try {
  AnswerText("HSSDK_Logout", 1102, {{"code", 0}, {"msg", "logout success"}});
}
QUON_SDK_CATCH(1102)
QUON_PLUGIN_EXPORT void HSSDK_Pay(const char* param) try {
  json record{{"code", 0}, {"msg", "pay success"}, {"sdkOrderId", "HS" + std::to_string(1000000 + Sdk().NextSerial())}};
  record.update(OrderOf(FakeSdk::Param(param)));
  AnswerText("HSSDK_Pay", 1103, std::move(record));
}
QUON_SDK_CATCH(1103)
QUON_PLUGIN_EXPORT void HSSDK_LogRole(const char* param) try { NativeLog("HSSDK role " + Text(param)); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT intptr_t HSSDK_GetGameId(void) try { return ReturnedText("HSSDK_GetGameId", "quon-desktop"); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT int32_t HSSDK_HasExitDialog(void) try { return ReturnedInt("HSSDK_HasExitDialog", 0); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void HSSDK_ShowExitDialog(void) try { NativeLog("HSSDK exit dialog"); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void HSSDK_SetFloatXY(const char* param) try { NativeLog("HSSDK float " + Text(param)); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT intptr_t HSSDK_GetOaid(void) try { return ReturnedText("HSSDK_GetOaid", Oaid()); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT int32_t HSSDK_HasFunction(const char*) try { return ReturnedInt("HSSDK_HasFunction", 0); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void HSSDK_CallFunction(const char* param) try {
  AnswerText("HSSDK_CallFunction", 1104, {{"code", 0}, {"function", Text(param)}});
}
QUON_SDK_CATCH(1104)

// PlaySDK (billing and sign-in)
QUON_PLUGIN_EXPORT void PlaySDK_Connect(void) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().playConnected = true;
  }
  AnswerText("PlaySDK_Connect", 1301, {{"responseCode", 0}, {"debugMessage", ""}});
}
QUON_SDK_CATCH(1301)
QUON_PLUGIN_EXPORT void PlaySDK_Disconnect(void) try {
  std::lock_guard lock(Sdk().stateMutex);
  Sdk().playConnected = false;
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void PlaySDK_CheckConnected(void) try {
  bool connected;
  {
    std::lock_guard lock(Sdk().stateMutex);
    connected = Sdk().playConnected;
  }
  Sdk().Answer("PlaySDK_CheckConnected", 1308, CallbackKind::Bool, connected ? 1 : 0);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void PlaySDK_CheckSignInAccount(void) try {
  std::lock_guard lock(Sdk().stateMutex);
  AnswerText("PlaySDK_CheckSignInAccount", 1310,
             Sdk().playSignedIn ? json{{"signedIn", true}, {"id", Uid()}} : json{{"signedIn", false}});
}
QUON_SDK_CATCH(1310)
QUON_PLUGIN_EXPORT void PlaySDK_SignIn(void) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().playSignedIn = true;
  }
  AnswerText("PlaySDK_SignIn", 1311,
             {{"code", 0}, {"id", Uid()}, {"displayName", "player_" + Uid().substr(0, 4)}, {"idToken", Token()}});
}
QUON_SDK_CATCH(1311)
QUON_PLUGIN_EXPORT void PlaySDK_SignOut(void) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().playSignedIn = false;
  }
  Sdk().Answer("PlaySDK_SignOut", 1312, CallbackKind::Void, nullptr);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void PlaySDK_CheckFeatureSupported(const char* feature) try {
  AnswerText("PlaySDK_CheckFeatureSupported", 1309, {{"feature", Text(feature)}, {"responseCode", 0}});
}
QUON_SDK_CATCH(1309)
// param: {"skuList": [ids]} or one id; each sku gets a price.
QUON_PLUGIN_EXPORT void PlaySDK_QuerySkuDetails(const char* param) try {
  const json request = FakeSdk::Param(param);
  json skus = request.value("skuList", json::array());
  if (!skus.is_array() || skus.empty()) skus = json::array({Text(param)});
  json details = json::array();
  for (const auto& sku : skus) {
    details.push_back({{"productId", sku.is_string() ? sku.get<std::string>() : Dump(sku)},
                       {"type", "inapp"},
                       {"price", "$0.99"},
                       {"priceAmountMicros", 990000},
                       {"priceCurrencyCode", "USD"}});
  }
  AnswerText("PlaySDK_QuerySkuDetails", 1302, {{"responseCode", 0}, {"skuDetails", details}});
}
QUON_SDK_CATCH(1302)
QUON_PLUGIN_EXPORT void PlaySDK_QueryPurchases(const char*) try {
  std::lock_guard lock(Sdk().stateMutex);
  AnswerText("PlaySDK_QueryPurchases", 1303, {{"responseCode", 0}, {"purchases", Sdk().purchases}});
}
QUON_SDK_CATCH(1303)
QUON_PLUGIN_EXPORT void PlaySDK_QueryPurchaseHistory(const char*) try {
  std::lock_guard lock(Sdk().stateMutex);
  AnswerText("PlaySDK_QueryPurchaseHistory", 1303, {{"responseCode", 0}, {"purchases", Sdk().purchases}});
}
QUON_SDK_CATCH(1303)
// param: {"productId": id} or the id itself.
QUON_PLUGIN_EXPORT void PlaySDK_LaunchBillingFlow(const char* param) try {
  const json request = FakeSdk::Param(param);
  const std::string sku = request.value("productId", Text(param));
  const uint64_t n = Sdk().NextSerial();
  json purchase{{"orderId", "GPA.3300-" + std::to_string(1000 + n)},
                {"productId", sku},
                {"purchaseToken", FakeSdk::HostToken("pt", n)},
                {"purchaseState", 1}};
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().purchases.push_back(purchase);
  }
  AnswerText("PlaySDK_LaunchBillingFlow", 1307, {{"responseCode", 0}, {"purchases", json::array({purchase})}});
}
QUON_SDK_CATCH(1307)
QUON_PLUGIN_EXPORT void PlaySDK_LaunchPriceChangeConfirmationFlow(const char*) try {
  Sdk().Answer("PlaySDK_LaunchPriceChangeConfirmationFlow", 1306, CallbackKind::Int, 0);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void PlaySDK_LoadRewardedSku(const char*) try {
  Sdk().Answer("PlaySDK_LoadRewardedSku", 1304, CallbackKind::Int, 0);
}
QUON_PLUGIN_CATCH()
// param: the purchase token.
QUON_PLUGIN_EXPORT void PlaySDK_Consume(const char* token) try {
  const std::string t = Text(token);
  int code = 8;  // ITEM_NOT_OWNED
  {
    std::lock_guard lock(Sdk().stateMutex);
    auto& list = Sdk().purchases;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)["purchaseToken"] == t) {
        list.erase(it);
        code = 0;
        break;
      }
    }
  }
  AnswerText("PlaySDK_Consume", 1305, {{"responseCode", code}, {"purchaseToken", t}});
}
QUON_SDK_CATCH(1305)

// Push SDK: every result arrives through 1801.
QUON_PLUGIN_EXPORT int32_t PushSDK_GetInitResult(void) try { return ReturnedInt("PushSDK_GetInitResult", 0); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT void PushSDK_TurnOn(void) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().pushOn = true;
  }
  PushAnswer("PushSDK_TurnOn", {{"deviceToken", FakeSdk::HostToken("dt", 3)}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_TurnOff(void) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().pushOn = false;
  }
  PushAnswer("PushSDK_TurnOff");
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_CheckStatus(void) try {
  std::lock_guard lock(Sdk().stateMutex);
  PushAnswer("PushSDK_CheckStatus", {{"on", Sdk().pushOn}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_BindAccount(const char* account) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().pushAccount = Text(account);
  }
  PushAnswer("PushSDK_BindAccount", {{"account", Text(account)}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_UnbindAccount(void) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().pushAccount.clear();
  }
  PushAnswer("PushSDK_UnbindAccount");
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_BindTag(const char* tag) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().tags.insert(Text(tag));
  }
  PushAnswer("PushSDK_BindTag", {{"tag", Text(tag)}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_UnbindTag(const char* tag) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().tags.erase(Text(tag));
  }
  PushAnswer("PushSDK_UnbindTag", {{"tag", Text(tag)}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_ListTag(int32_t target) try {
  std::lock_guard lock(Sdk().stateMutex);
  PushAnswer("PushSDK_ListTag", {{"target", target}, {"tags", Sdk().tags}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_AddAlias(const char* alias) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().aliases.insert(Text(alias));
  }
  PushAnswer("PushSDK_AddAlias", {{"alias", Text(alias)}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_RemoveAlias(const char* alias) try {
  {
    std::lock_guard lock(Sdk().stateMutex);
    Sdk().aliases.erase(Text(alias));
  }
  PushAnswer("PushSDK_RemoveAlias", {{"alias", Text(alias)}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_ListAlias(void) try {
  std::lock_guard lock(Sdk().stateMutex);
  PushAnswer("PushSDK_ListAlias", {{"aliases", Sdk().aliases}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_SetDoNotDisturb(const char* param) try {
  PushAnswer("PushSDK_SetDoNotDisturb", {{"param", Text(param)}});
}
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_CloseDoNotDisturb(void) try { PushAnswer("PushSDK_CloseDoNotDisturb"); }
QUON_SDK_CATCH(1801)
QUON_PLUGIN_EXPORT void PushSDK_ClearNotifications(void) try { PushAnswer("PushSDK_ClearNotifications"); }
QUON_SDK_CATCH(1801)

// Alipay: the result record of a completed app payment.
QUON_PLUGIN_EXPORT void AlipaySDK_Pay(const char* orderInfo) try {
  const std::string tradeNo = "2026" + std::to_string(10000000 + Sdk().NextSerial());
  const json response{{"alipay_trade_app_pay_response",
                       {{"code", "10000"}, {"msg", "Success"}, {"trade_no", tradeNo}, {"order", Text(orderInfo)}}}};
  AnswerText("AlipaySDK_Pay", 1401, {{"resultStatus", "9000"}, {"memo", ""}, {"result", Dump(response)}});
}
QUON_SDK_CATCH(1401)
