#include "GameMain.h"

#include <string>

#include "CoreMain.h"
#include "LuaCleaner.h"
#include "ScriptLoader.h"
#include "animation/AnimManager.h"
#include "animation/HUDMgr.h"
#include "animation/TweenUtility.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/ui/CanvasScaler.h"
#include "lua/LuaFunction.h"
#include "resource/ResHelper.h"
#include "resource/ResourceDefine.h"
#include "resource/ResourceMgr.h"
#include "scriptapi/ScriptApi.h"
#include "update/AssetBundleUpdateMgr.h"
#include "update/BlackBorderView.h"
#include "update/UpdateMgr.h"

using QuonCore::GameLaunchResult;

void GameMain::Awake() {
  luaEnv = std::make_unique<QuonLua::LuaEnv>();
  QuonCore::CoreMain::Init([this](GameLaunchResult result) { OnInitCallback(result); });
  QuonCore::CoreMain::TraceStep("ResHelper.Init");
  ResHelper::Init();
}

void GameMain::OnInitCallback(GameLaunchResult result) {
  if (result != GameLaunchResult::Completed) {
    Engine::Log::Error(std::string("OnInitCallback ") + QuonCore::GameLaunchResultName(result));
    return;
  }
  Engine::Log::Info("OnInitCallback Completed");
  QuonCore::GlobalDefine::set_isLandscape(isLandscape);
  ResetCanvasScalerScreenMatchMode();
  LoadBlackBorder();
  UpdateMgr::StartProcess([this](bool needReload) { OnUpdateCompleted(needReload); });
  Game::Animation::AnimManager::Init();
}

void GameMain::LoadBlackBorder() { BlackBorderView::Load(); }

void GameMain::OnUpdateCompleted(bool needReload) {
  if (!needReload) {
    LoadScript();
    return;
  }
  QuonCore::Resource::ResourceMgr::Release();
  QuonCore::Resource::ResourceMgr::Init([this](GameLaunchResult result) { OnReloadCompleted(result); });
}

void GameMain::OnReloadCompleted(GameLaunchResult result) {
  if (result != GameLaunchResult::Completed) {
    Engine::Log::Error(std::string("OnReloadCompleted ") + QuonCore::GameLaunchResultName(result));
    return;
  }
  LoadScript();
}

void GameMain::LoadScript() {
  if (runModel == RunModel::EditorTool) {
    if (Engine::GameObject* canvas = Engine::GameObject::Find("Canvas")) canvas->SetActive(false);
    Engine::Log::Warning("GameMain: the editor tool mode has no tool in this build");
    return;
  }
  using QuonCore::Resource::ResourceDefine;
  using QuonCore::Resource::ScriptLoader;
  ScriptLoader::LoadYfs(ResourceDefine::SCRIPT_UPDATE_FOLDER + ResourceDefine::LUA_FILE_NAME);
  if (!luaEnv) return;
  QuonCore::Api::RegisterAll(*luaEnv);
  luaEnv->AddLoader(&ScriptLoader::GetLuaScript);
  luaEnv->DoString("require 'main'", "chunk");
  updateFunc = QuonLua::MakeCallback<void(float)>(luaEnv->GetFunction("main.Update"));
  lateUpdateFunc = QuonLua::MakeCallback<void()>(luaEnv->GetFunction("main.LateUpdate"));
  fixedUpdateFunc = QuonLua::MakeCallback<void()>(luaEnv->GetFunction("main.FixedUpdate"));
}

void GameMain::ResetCanvasScalerScreenMatchMode() {
  Engine::GameObject* canvas = Engine::GameObject::Find("Canvas");
  if (!canvas) return;
  auto scaler = canvas->GetComponent<Engine::CanvasScaler>();
  if (!scaler) return;
  const float screen = static_cast<float>(QuonCore::GlobalDefine::screenWidth()) /
                       static_cast<float>(QuonCore::GlobalDefine::screenHeight());
  const float reference = scaler->referenceResolution.x / scaler->referenceResolution.y;
  scaler->matchWidthOrHeight = screen > reference ? 1.0f : 0.0f;
}

void GameMain::Update() {
  QuonCore::GameTime::Start();
  UpdateMgr::Update();
  QuonCore::CoreMain::Update();
  HUDMgr::Instance().Update();
  Game::TweenUtility::Update();
  if (updateFunc) updateFunc(Engine::Time::deltaTime());
  if (luaEnv) luaEnv->Tick();
  QuonCore::GameTime::Stop();
}

void GameMain::LateUpdate() {
  if (lateUpdateFunc) lateUpdateFunc();
}

void GameMain::FixedUpdate() {
  if (fixedUpdateFunc) fixedUpdateFunc();
}

void GameMain::OnApplicationQuit() {
  if (released_) return;
  released_ = true;
  using QuonCore::CoreMain;
  CoreMain::TraceStep("AnimManager.Release");
  Game::Animation::AnimManager::Release();
  CoreMain::TraceStep("LuaCleaner.Clean");
  QuonCore::LuaCleaner::Clean();
  updateFunc = nullptr;
  CoreMain::TraceStep("AssetBundleUpdateMgr.Release");
  QuonCore::Resource::AssetBundleUpdateMgr::Release();
  CoreMain::TraceStep("ResHelper.Release");
  ResHelper::Release();
  CoreMain::Release();
  lateUpdateFunc = nullptr;
  fixedUpdateFunc = nullptr;
  CoreMain::TraceStep("LuaEnv.Dispose");
  if (luaEnv) luaEnv->Dispose();
  luaEnv.reset();
}
