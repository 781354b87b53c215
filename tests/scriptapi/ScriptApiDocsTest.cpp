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

// In progress on this branch: the tables still to be declared.
const std::set<std::string_view> kTablesBeingDeclared = {
    "Assets.Source.Utility.Utility",
    "AtlasSpriteUV",
    "BonePoint",
    "EffectCollector",
    "EffectIndex",
    "Engine.AnimationClip",
    "Engine.AspectRatioFitter",
    "Engine.AspectRatioFitter.AspectMode",
    "Engine.AxisEventData",
    "Engine.BaseEventData",
    "Engine.Button",
    "Engine.Camera",
    "Engine.Canvas",
    "Engine.ContentSizeFitter",
    "Engine.ContentSizeFitter.FitMode",
    "Engine.Dropdown",
    "Engine.GameObject",
    "Engine.GridLayoutGroup",
    "Engine.GridLayoutGroup.Axis",
    "Engine.GridLayoutGroup.Constraint",
    "Engine.GridLayoutGroup.Corner",
    "Engine.HorizontalLayoutGroup",
    "Engine.HorizontalWrapMode",
    "Engine.Image",
    "Engine.Image.FillMethod",
    "Engine.Image.Type",
    "Engine.InputField",
    "Engine.LayoutElement",
    "Engine.LoopScrollRect",
    "Engine.Mask",
    "Engine.Material",
    "Engine.Object",
    "Engine.ObjectTemplate",
    "Engine.PointerEventData",
    "Engine.QueryTriggerInteraction",
    "Engine.RawImage",
    "Engine.Ray",
    "Engine.RaycastHit",
    "Engine.RectTransform",
    "Engine.Renderer",
    "Engine.ScrollRect",
    "Engine.Scrollbar",
    "Engine.Scrollbar.Direction",
    "Engine.Slider",
    "Engine.Sprite",
    "Engine.SpriteAtlas",
    "Engine.Text",
    "Engine.TextAnchor",
    "Engine.TextMeshLabel",
    "Engine.Toggle",
    "Engine.ToggleGroup",
    "Engine.VerticalLayoutGroup",
    "Engine.VerticalWrapMode",
    "Game.Animation.AnimController",
    "Game.Animation.AnimInfo",
    "Game.Animation.AnimInfoSet",
    "Game.Animation.AnimManager",
    "Game.Spine.SpineController",
    "Game.TweenUtility",
    "HUDHandler",
    "HUDMgr",
    "IndexData",
    "MateriaIndex",
    "MaterialCollector",
    "Model2DAsset",
    "ModelShaderArg",
    "QuonCore.Api.EngineComApi",
    "QuonCore.Api.EngineObjectApi",
    "QuonCore.Api.EventApi",
    "QuonCore.Api.PhysicsApi",
    "QuonCore.Api.ResourceApi",
    "QuonCore.Resource.AssetBundleUpdateMgr",
    "QuonCore.Resource.GlobalCache",
    "QuonCore.Resource.LoadErrorCode",
    "QuonCore.UI.ButtonScale",
    "QuonCore.UI.CancelHandler",
    "QuonCore.UI.DragHandler",
    "QuonCore.UI.EventId",
    "QuonCore.UI.MoveHandler",
    "QuonCore.UI.NoDrawGraphic",
    "QuonCore.UI.PointerHandler",
    "QuonCore.UI.ScrollHandler",
    "QuonCore.UI.SelectHandler",
    "QuonCore.UI.SpriteAnimation",
    "QuonCore.UI.SubmitHandler",
    "QuonCore.UI.UIBehaviourGroup",
    "QuonCore.UI.UIBehaviourItem",
    "QuonCore.UI.UICompType",
    "QuonCore.UI.UIMgr",
    "QuonCore.UI.UIPrefabLoader",
    "RenderSort",
    "ResHelper",
    "SceneObjectIndex",
    "SceneObjectIndexer",
    "StationSeri",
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
    if (kTablesAwaitingDeclarations.contains(path) || kTablesBeingDeclared.contains(path)) continue;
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
  for (const std::string_view path : kTablesBeingDeclared) {
    EXPECT_TRUE(env.api().tables().contains(path)) << path << " is not bound: drop it from the list";
  }
}

}  // namespace
