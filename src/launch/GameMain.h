#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "RunModel.h"
#include "ScriptWatcher.h"
#include "core/GameLaunchResult.h"
#include "engine/core/Component.h"
#include "engine/core/Vector.h"
#include "lua/LuaEnv.h"

// The boot component: launches the framework when created, runs the frame loop's
// framework work and releases everything in order at quit. Main thread only.
class GameMain : public Engine::Component {
 public:
  RunModel runModel = RunModel::Normal;
  std::unique_ptr<QuonLua::LuaEnv> luaEnv;
  std::function<void(float)> updateFunc;
  std::function<void()> lateUpdateFunc;
  std::function<void()> fixedUpdateFunc;
  bool isLandscape = true;
  // A folder of loose Lua files tried before the archive ("a/b.lua" for module a.b), for
  // development; empty for none.
  std::string looseScriptsPath;
  // With loose scripts: an edited script restarts the Lua side in place (a fresh state,
  // "require 'main'" again) once the launch has run it; one that does not compile is
  // reported and the running version kept.
  bool watchScripts = false;
  // Told once how the launch ended: an empty text when "require 'main'" has run, else
  // what stopped the launch.
  std::function<void(const std::string& failure)> onLaunchEnded;

  // Called once by the launch update when it has finished.
  void OnUpdateCompleted(bool needReload);

  // The canvas scaler rule: match height when the screen is wider than the reference.
  static void ResetCanvasScalerScreenMatchMode();

  // Makes the boot scene in the current player: "Canvas" (its scaler at
  // `referenceResolution`, the canvas and its rectangle), the loading-screen installer,
  // and the boot object with its GameMain. The boot object is left inactive, so the
  // caller sets the fields before it wakes (gameObject()->SetActive(true)).
  static std::shared_ptr<GameMain> CreateBootScene(Engine::Vector2 referenceResolution);

 protected:
  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnApplicationQuit() override;

 private:
  void OnInitCallback(QuonCore::GameLaunchResult result);
  void OnReloadCompleted(QuonCore::GameLaunchResult result);
  void LoadScript();
  // Registers the script API into `luaEnv`, installs the module loaders, runs
  // "require 'main'" and binds the frame functions.
  QuonLua::LuaResult StartScripts();
  // The Lua release steps of the quit order.
  void ReleaseScripts();
  // Restarts the scripts when a watched file changed and every changed file compiles.
  void CheckScripts();
  void EndLaunch(const std::string& failure);
  // The black-border overlay under "Canvas"; a missing template is logged.
  static void LoadBlackBorder();
  bool released_ = false;
  std::unique_ptr<ScriptWatcher> watcher_;
  std::chrono::steady_clock::time_point nextLook_;
};
