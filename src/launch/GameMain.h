#pragma once
#include <functional>
#include <memory>
#include <string>

#include "RunModel.h"
#include "core/GameLaunchResult.h"
#include "engine/core/Component.h"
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
  // Told once how the launch ended: an empty text when "require 'main'" has run, else
  // what stopped the launch.
  std::function<void(const std::string& failure)> onLaunchEnded;

  // Called once by the launch update when it has finished.
  void OnUpdateCompleted(bool needReload);

  // The canvas scaler rule: match height when the screen is wider than the reference.
  static void ResetCanvasScalerScreenMatchMode();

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
  void EndLaunch(const std::string& failure);
  // The black-border overlay under "Canvas"; a missing template is logged.
  static void LoadBlackBorder();
  bool released_ = false;
};
