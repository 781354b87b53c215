/*
 * Launches the game, drives its frames and takes it down again. Awake starts the framework; its
 * result reaches OnInitCallback, which starts the update process, and OnUpdateCompleted goes on to
 * LoadScript, by way of a resource manager restart when one is asked for. LoadScript and, after an
 * edit, CheckScripts both use StartScripts to fill a Lua state and bind the frame functions that
 * Update, LateUpdate and FixedUpdate call. A launch that stops on the way reports why through
 * EndLaunch. Lua functions held by C++ have to be dropped before luaEnv is disposed, and both
 * release paths keep that order.
 */
#include "GameMain.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "CoreMain.h"
#include "LuaCleaner.h"
#include "ScriptLoader.h"
#include "animation/AnimManager.h"
#include "animation/HUDMgr.h"
#include "animation/TweenUtility.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "lua/LuaFunction.h"
#include "resource/AssetBundleMgr.h"
#include "resource/ResHelper.h"
#include "resource/ResourceDefine.h"
#include "resource/ResourceMgr.h"
#include "scriptapi/ScriptApi.h"
#include "scriptapi/SysApi.h"
#include "update/AssetBundleUpdateMgr.h"
#include "update/BlackBorderView.h"
#include "update/InitCustomGameLoading.h"
#include "update/UpdateMgr.h"

using QuonCore::GameLaunchResult;

namespace {

// What a failed start-up step wanted, naming the file (docs/game-folder.md).
std::string LaunchFailureDetail(GameLaunchResult result) {
  using QuonCore::Resource::AssetBundleMgr;
  using QuonCore::Resource::ResourceDefine;
  const std::string shipped = ResourceDefine::INFO_BUILD_FOLDER + ResourceDefine::APP_FILE_NAME;
  switch (result) {
    case GameLaunchResult::PersistPathError:
      return "no persistent data folder is set, or the package's update tree could not be copied into it (the "
             "lines above say why)";
    case GameLaunchResult::BuildJsonNotFound:
      return shipped + " (the update configuration the package ships) is missing or empty";
    case GameLaunchResult::BuildJsonParseError:
      return shipped +
             " is not an update configuration (a JSON object with an integer \"version\" and an "
             "\"appversion\" like 1.0.0)";
    case GameLaunchResult::UpdateJsonParseError:
      return ResourceDefine::INFO_UPDATE_FOLDER + ResourceDefine::APP_FILE_NAME +
             " (the data folder's update configuration) is not an update configuration";
    case GameLaunchResult::InfoBundleNotExist:
    case GameLaunchResult::InfoBundleLoadFail:
      return AssetBundleMgr::GetBundlePath(ResourceDefine::BUNDLE_BUNDLE_INFO) +
             " (the bundle table that quon bundle build writes) is missing or not a bundle";
    case GameLaunchResult::ResourceInfoLoadFail:
      return AssetBundleMgr::GetBundlePath(ResourceDefine::BUNDLE_RESOURCE_INFO) +
             " (the catalog that quon bundle build writes) is missing or not a bundle";
    // An empty text makes LaunchFailure print just the step and the result's name, with no colon.
    default: return {};
  }
}

std::string LaunchFailure(const char* step, GameLaunchResult result) {
  std::string text = std::string(step) + " " + QuonCore::GameLaunchResultName(result);
  if (std::string detail = LaunchFailureDetail(result); !detail.empty()) text += ": " + detail;
  return text;
}

// A loose script's file as a chunk name: relative to the current folder when it lies
// below it (what the console's user typed, and short: Lua cuts chunk names past 59
// characters to their tail), else absolute.
std::string LooseChunkName(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return file;
  const std::filesystem::path relative = std::filesystem::path(file).lexically_relative(cwd);
  if (relative.empty() || *relative.begin() == "..") return file;
  return relative.generic_string();
}

// How often the watched scripts are looked at: an edit shows within a second.
constexpr auto kLookInterval = std::chrono::milliseconds(250);

}  // namespace

void GameMain::Awake() {
  // Made before the framework starts, because the callback below can lead on to LoadScript, which
  // gives up without a Lua state.
  luaEnv = std::make_unique<QuonLua::LuaEnv>();
  QuonCore::CoreMain::Init([this](GameLaunchResult result) { OnInitCallback(result); });
  QuonCore::CoreMain::TraceStep("ResHelper.Init");
  ResHelper::Init();
  // Script loads of a reduced build wait for bundles the content-list update fetches.
  ResHelper::SetContentListUpdater(QuonCore::Resource::AssetBundleUpdateMgr::ContentListUpdater());
}

// CoreMain::Init hands this callback to both GlobalDefine and ResourceMgr, so a result from either
// arrives here; anything but Completed ends the launch.
void GameMain::OnInitCallback(GameLaunchResult result) {
  if (result != GameLaunchResult::Completed) {
    const std::string failure = LaunchFailure("OnInitCallback", result);
    Engine::Log::Error(failure);
    EndLaunch(failure);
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
  // The manager is released and initialised again with a callback of its own: going through
  // OnInitCallback would start the update process a second time.
  QuonCore::Resource::ResourceMgr::Release();
  QuonCore::Resource::ResourceMgr::Init([this](GameLaunchResult result) { OnReloadCompleted(result); });
}

void GameMain::OnReloadCompleted(GameLaunchResult result) {
  if (result != GameLaunchResult::Completed) {
    const std::string failure = LaunchFailure("OnReloadCompleted", result);
    Engine::Log::Error(failure);
    EndLaunch(failure);
    return;
  }
  LoadScript();
}

void GameMain::LoadScript() {
  if (runModel == RunModel::EditorTool) {
    if (Engine::GameObject* canvas = Engine::GameObject::Find("Canvas")) canvas->SetActive(false);
    Engine::Log::Warning("GameMain: the editor tool mode has no tool in this build");
    EndLaunch("the editor tool mode has no tool in this build");
    return;
  }
  using QuonCore::Resource::ResourceDefine;
  using QuonCore::Resource::ScriptLoader;
  const std::string archive = ResourceDefine::SCRIPT_UPDATE_FOLDER + ResourceDefine::LUA_FILE_NAME;
  ScriptLoader::LoadYfs(archive);
  // OnApplicationQuit resets luaEnv, so an update that completes after the quit stops here.
  if (!luaEnv) return EndLaunch("the Lua runtime is gone");
  // Taken before the scripts are read, so an edit made while they start is seen.
  if (watchScripts && !looseScriptsPath.empty()) watcher_ = std::make_unique<ScriptWatcher>(looseScriptsPath);
  const bool archiveOpen = ScriptLoader::IsYfsLoaded();
  const QuonLua::LuaResult started = StartScripts();
  // Success is told as an empty text. With neither an open archive nor a loose folder, the text
  // names the archive as the cause instead of the require error that follows from it; otherwise it
  // carries the error from Lua.
  if (started) {
    EndLaunch(std::string());
  } else if (!archiveOpen && looseScriptsPath.empty()) {
    EndLaunch("the script archive " + archive + " cannot be read");
  } else {
    EndLaunch("require 'main' failed: " + started.error());
  }
}

QuonLua::LuaResult GameMain::StartScripts() {
  using QuonCore::Resource::ScriptLoader;
  // The game's state never writes its API description (`quon api` registers its own).
  luaEnv->api().SetRecording(false);
  QuonCore::Api::RegisterAll(*luaEnv);
  QuonCore::Api::SysApi::SetProtobufferSource(&ScriptLoader::GetProtobuffer);
  // Chunks are named by their file ("game/ui/login.lua", the loose file's path), so an
  // error's "FILE:LINE:" leads an editor to the line.
  if (looseScriptsPath.empty()) {
    luaEnv->AddViewLoader(&ScriptLoader::LuaScriptView, &ScriptLoader::LuaEntryName);
  } else {
    const std::string root = looseScriptsPath;
    // With root "lua", module "ui.login" is read from lua/ui/login.lua. A file that does not exist
    // yields nullopt, which leaves the name to the archive loader added next.
    luaEnv->AddLoader(
        [root](const std::string& name) -> std::optional<ScriptLoader::Bytes> {
          if (name.empty()) return std::nullopt;
          return ScriptLoader::ReadFile(root + "/" + ScriptLoader::LuaEntryName(name));
        },
        [root](const std::string& name) { return LooseChunkName(root + "/" + ScriptLoader::LuaEntryName(name)); });
    // Without an archive the loose folder alone serves, quietly.
    luaEnv->AddViewLoader(
        [](const std::string& name) -> std::optional<std::span<const uint8_t>> {
          if (!ScriptLoader::IsYfsLoaded()) return std::nullopt;
          return ScriptLoader::LuaScriptView(name);
        },
        &ScriptLoader::LuaEntryName);
  }
  QuonLua::LuaResult started = luaEnv->DoString("require 'main'", "chunk");
  // Looked up after main has run, so that functions it defines are found. This happens after a
  // failed run too; `started` carries the error to the caller.
  updateFunc = QuonLua::MakeCallback<void(float)>(luaEnv->GetFunction("main.Update"));
  lateUpdateFunc = QuonLua::MakeCallback<void()>(luaEnv->GetFunction("main.LateUpdate"));
  fixedUpdateFunc = QuonLua::MakeCallback<void()>(luaEnv->GetFunction("main.FixedUpdate"));
  return started;
}

void GameMain::ReleaseScripts() {
  using QuonCore::CoreMain;
  CoreMain::TraceStep("LuaCleaner.Clean");
  QuonCore::LuaCleaner::Clean();
  updateFunc = nullptr;
  lateUpdateFunc = nullptr;
  fixedUpdateFunc = nullptr;
  CoreMain::TraceStep("LuaEnv.Dispose");
  if (luaEnv) luaEnv->Dispose();
  luaEnv.reset();
}

void GameMain::CheckScripts() {
  const auto now = std::chrono::steady_clock::now();
  // nextLook_ starts at the clock's epoch, so the first call goes on to look. After a look at 1000
  // ms, calls before 1250 ms return here, which spares the frames in between the file checks.
  if (now < nextLook_) return;
  nextLook_ = now + kLookInterval;
  const std::vector<std::string> changed = watcher_->Changed();
  if (changed.empty()) return;
  // A file that does not compile would leave the game without scripts: keep the running ones.
  std::vector<std::string> names;
  for (const std::string& file : changed) {
    names.push_back(LooseChunkName(file));
    const auto bytes = QuonCore::Resource::ScriptLoader::ReadFile(file);
    if (!bytes) continue;  // removed: a require of it now fails as it would at launch
    // Checked under the same kind of name that the loose loader gives, so the logged error points
    // to the file. The return below comes before ReleaseScripts, so one bad file among several
    // holds back the whole restart.
    const std::string error = QuonLua::LuaEnv::SyntaxError(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), names.back());
    if (!error.empty()) {
      Engine::Log::Error("quon: " + error + " (the running scripts are kept)");
      return;
    }
  }
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  Engine::Log::Info("quon: " + list + " changed; restarting the scripts");
  // The script archive stays open across a restart; only the Lua side is rebuilt. EndLaunch is not
  // called again, since onLaunchEnded is told about the launch alone.
  ReleaseScripts();
  luaEnv = std::make_unique<QuonLua::LuaEnv>();
  if (StartScripts()) Engine::Log::Info("quon: scripts restarted");
}

void GameMain::EndLaunch(const std::string& failure) {
  // The member is emptied before the call, so a second EndLaunch, even one made from inside the
  // callback, does nothing.
  if (onLaunchEnded) std::exchange(onLaunchEnded, nullptr)(failure);
}

void GameMain::ResetCanvasScalerScreenMatchMode() {
  Engine::GameObject* canvas = Engine::GameObject::Find("Canvas");
  if (!canvas) return;
  auto scaler = canvas->GetComponent<Engine::CanvasScaler>();
  if (!scaler) return;
  // The casts keep the fraction: an integer division of 1920 by 1080 would give 1.
  const float screen = static_cast<float>(QuonCore::GlobalDefine::screenWidth()) /
                       static_cast<float>(QuonCore::GlobalDefine::screenHeight());
  const float reference = scaler->referenceResolution.x / scaler->referenceResolution.y;
  // With a 1920x1080 reference (1.78), a 2400x1080 screen (2.22) gives 1 and matches height; a
  // 1600x1200 screen (1.33) gives 0 and matches width, as does an equal ratio.
  scaler->matchWidthOrHeight = screen > reference ? 1.0f : 0.0f;
}

std::shared_ptr<GameMain> GameMain::CreateBootScene(Engine::Vector2 referenceResolution) {
  auto canvas = Engine::GameObject::Create("Canvas");
  canvas->AddComponent<Engine::CanvasScaler>()->referenceResolution = referenceResolution;
  canvas->AddComponent<Engine::Canvas>();
  canvas->AddComponent<Engine::RectTransform>();
  Engine::GameObject::Create("InitCustomGameLoading")->AddComponent<InitCustomGameLoading>();
  auto boot = Engine::GameObject::Create("GameMain");
  // Comes before AddComponent, so that Awake, which starts the whole launch, waits until the
  // caller has set the fields and activates the object.
  boot->SetActive(false);
  return boot->AddComponent<GameMain>();
}

void GameMain::Update() {
  // Before this frame's scripts, with no Lua code on the stack.
  if (watcher_) CheckScripts();
  QuonCore::GameTime::Start();
  UpdateMgr::Update();
  QuonCore::CoreMain::Update();
  HUDMgr::Instance().Update();
  Game::TweenUtility::Update();
  // Runs after the managers, so scripts see what those delivered this frame; it is empty until
  // StartScripts has bound it.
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
  // A second quit call returns here, so that the managers are not released twice.
  if (released_) return;
  released_ = true;
  using QuonCore::CoreMain;
  // Gone first, so that no later Update can restart the scripts.
  watcher_.reset();
  CoreMain::TraceStep("AnimManager.Release");
  Game::Animation::AnimManager::Release();
  CoreMain::TraceStep("LuaCleaner.Clean");
  QuonCore::LuaCleaner::Clean();
  updateFunc = nullptr;
  CoreMain::TraceStep("AssetBundleUpdateMgr.Release");
  QuonCore::Resource::AssetBundleUpdateMgr::Release();
  CoreMain::TraceStep("ResHelper.Release");
  ResHelper::Release();
  ResHelper::SetContentListUpdater(nullptr);
  // The framework managers go while luaEnv still exists, so Lua functions they may let go of on
  // release still have their state.
  CoreMain::Release();
  lateUpdateFunc = nullptr;
  fixedUpdateFunc = nullptr;
  CoreMain::TraceStep("LuaEnv.Dispose");
  if (luaEnv) luaEnv->Dispose();
  luaEnv.reset();
}
