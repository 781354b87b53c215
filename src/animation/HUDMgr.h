#pragma once

// HUD elements that follow their targets. One instance, made on first access.
class HUDMgr {
 public:
  static HUDMgr& Instance();
  static bool HasInstance();
  // Moves every active element; once per frame after the framework core.
  void Update();
  void Release();
};
