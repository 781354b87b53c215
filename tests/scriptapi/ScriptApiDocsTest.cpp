// Every member the scripts reach is declared: named parameters, a description for each
// table, class, enumeration, value, function and property, typed arguments.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "lua/LuaApiRegistry.h"
#include "lua/LuaEnv.h"
#include "scriptapi/ScriptApi.h"

namespace {

// TEMPORARY: the tables of the bindings whose declarations are being written on another
// branch (LuaSysApi, LuaSdkApis, LuaNativeInput, LuaUdpClientWrapper, LuaWebRequest,
// LuaTcpClient, LuaTcpEventType, LuaHttp, LuaServerAddress, LuaLanguageApi, LuaDebuger,
// LuaEventLogMgr, LuaGameLoading, LuaHUDApi, LuaVideoApi). Delete it with them.
const std::set<std::string_view> kTablesAwaitingDeclarations = {
    "Engine.WebRequest",
    "Game.Utils.EventLogMgr",
    "GameLoading",
    "LOGLEVEL",
    "QuonCore.Api.Android.AlipayApi",
    "QuonCore.Api.Android.HSApi",
    "QuonCore.Api.Android.PushApi",
    "QuonCore.Api.Android.QuickApi",
    "QuonCore.Api.HUDApi",
    "QuonCore.Api.LanguageApi",
    "QuonCore.Api.SysApi",
    "QuonCore.Api.Texture2D",
    "QuonCore.Api.VideoApi",
    "QuonCore.Api.iOS.HSApi",
    "QuonCore.Api.iOS.PushApi",
    "QuonCore.Api.iOS.QuickApi",
    "QuonCore.Native.Android.PlaySDKPlugin",
    "QuonCore.Native.Android.QuickSDKPlugin",
    "QuonCore.Native.Input.NativeEditDialog",
    "QuonCore.Native.Input.NativeEditDialog.State",
    "QuonCore.Native.Input.NativeEditTextStyle",
    "QuonCore.Native.NativeEvent",
    "QuonCore.Network.Http",
    "QuonCore.Network.ServerAddress",
    "QuonCore.Network.TcpClient",
    "QuonCore.Network.TcpEventType",
    "QuonCore.Network.UdpClientWrapper",
    "QuonCore.Util.Debuger",
    "QuonCore.Util.FileHandler",
};

TEST(ScriptApiDocsTest, EveryBoundMemberIsNamedAndDescribed) {
  // The registration the game boot runs; ScriptApiDefsTest checks that the registry is
  // what Lua really holds.
  QuonLua::LuaEnv env;
  QuonCore::Api::RegisterAll(env);
  std::string problems;
  int count = 0;
  for (const auto& [path, table] : env.api().tables()) {
    // Tables only along the way to others hold nothing to describe.
    if (table.functions.empty() && table.fields.empty() && table.values.empty()) continue;
    if (kTablesAwaitingDeclarations.contains(path)) continue;
    for (const std::string& problem : env.api().Undocumented(path)) {
      problems += "\n  " + problem;
      ++count;
    }
  }
  EXPECT_TRUE(problems.empty()) << count << " undeclared (see \"Declaring the API\" in src/lua/LuaBind.h):" << problems;
}

TEST(ScriptApiDocsTest, TheExemptionListNamesOnlyBoundTables) {
  QuonLua::LuaEnv env;
  QuonCore::Api::RegisterAll(env);
  for (const std::string_view path : kTablesAwaitingDeclarations) {
    EXPECT_TRUE(env.api().tables().contains(path)) << path << " is not bound: drop it from the list";
  }
}

}  // namespace
