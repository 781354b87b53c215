#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/player/Player.h"
#include "engine/render/FramePresenter.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/InputScript.h"

namespace QuonApp {

// What `quon run` tells the desktop plugin as the phone's system would: the app events
// of input scripts and of the window (background, foreground, terminate, memory
// warning, network change) and the back and menu keys, which the plugin raises through
// the framework's ids; and, while the plugin's edit box is shown, the keyboard and the
// clicks on the box are the box's, and the box is drawn over the frame. Main thread only.
class PluginHost {
 public:
  // Starts the plugin's watch of the host (network changes, memory pressure). Addresses
  // the engine opens (the update dialog's download button) go to the plugin's opener
  // while this lives.
  explicit PluginHost(Engine::Player& player);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // An action of an input script or of the window, seen before the event system: app
  // events, "Back" and "Menu" are taken; "Escape" is the back key and also goes on.
  // While the edit box shows, typed text and keys go to it (Return submits and hides
  // it, Escape and Back hide it), a press on it is its click and one elsewhere hides it.
  bool Take(const Engine::InputAction& action);
  // Draws the plugin's edit box, while it shows, over a frame of the screen's size.
  void DrawEditBox(Engine::SoftwareRenderer& renderer, int width, int height, std::vector<uint8_t>& rgba);
  // Terminate (3) reaches the game, then the run quits through its release order.
  void Terminate();
  // The window's clipboard becomes the plugin's while this lives.
  void UseClipboardOf(Engine::FramePresenter* window);

 private:
  bool Control(const char* command, const std::string& json);
  void Key(int code);
  // The plugin's edit box while it shows.
  std::optional<nlohmann::json> ShownEditBox() const;
  bool TakeForEditBox(const Engine::InputAction& action, const nlohmann::json& box);
  Engine::Player& player_;
  bool terminating_ = false;
};

}  // namespace QuonApp
