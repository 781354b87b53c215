#pragma once
#include <string>

#include "engine/player/Player.h"
#include "engine/ui/InputScript.h"

namespace QuonApp {

// What `quon run` tells the desktop plugin as the phone's system would: the app events
// of input scripts and of the window (background, foreground, terminate, memory
// warning, network change) and the back and menu keys, which the plugin raises through
// the framework's ids. Main thread only.
class PluginHost {
 public:
  explicit PluginHost(Engine::Player& player) : player_(player) {}

  // An action of an input script or of the window, seen before the event system: app
  // events, "Back" and "Menu" are taken; "Escape" is the back key and also goes on.
  bool Take(const Engine::InputAction& action);
  // Terminate (3) reaches the game, then the run quits through its release order.
  void Terminate();

 private:
  bool Control(const char* command, const std::string& json);
  void Key(int code);
  Engine::Player& player_;
  bool terminating_ = false;
};

}  // namespace QuonApp
