#include "PluginHost.h"

#include <nlohmann/json.hpp>

#include "core/CoroutineMgr.h"
#include "engine/core/Log.h"
#include "native/binding/NativeLibrary.h"

namespace QuonApp {
namespace {

// Android's key codes of the back and menu keys.
constexpr int kKeyBack = 4;
constexpr int kKeyMenu = 82;

}  // namespace

bool PluginHost::Control(const char* command, const std::string& json) {
  using ControlFunction = int (*)(const char*, const char*);
  using LastErrorFunction = const char* (*)();
  auto control = reinterpret_cast<ControlFunction>(QuonCore::Native::NativeLibrary::Bind("HostControl"));
  if (!control) return false;
  if (control(command, json.c_str())) return true;
  auto lastError = reinterpret_cast<LastErrorFunction>(QuonCore::Native::NativeLibrary::Bind("HostLastError"));
  const char* why = lastError ? lastError() : nullptr;
  Engine::Log::Warning(std::string("quon run: the native plugin refused ") + command + ": " + (why ? why : "unknown"));
  return false;
}

void PluginHost::Key(int code) { Control("app", nlohmann::json{{"event", "key"}, {"code", code}}.dump()); }

bool PluginHost::Take(const Engine::InputAction& action) {
  using Kind = Engine::InputAction::Kind;
  if (action.kind == Kind::App) {
    if (action.text == "terminate") {
      Terminate();
      return true;
    }
    nlohmann::json args{{"event", action.text}};
    if (action.seconds >= 0) args["seconds"] = action.seconds;
    Control("app", args.dump());
    return true;
  }
  if (action.kind == Kind::Key) {
    if (action.text == "Back" || action.text == "Escape") {
      Key(kKeyBack);
      return action.text == "Back";  // Escape also cancels in the event system
    }
    if (action.text == "Menu") {
      Key(kKeyMenu);
      return true;
    }
  }
  return false;
}

void PluginHost::Terminate() {
  if (terminating_) return;
  terminating_ = true;
  Control("app", R"({"event": "terminate"})");
  // Once the plugin has delivered it, the game's listener call waits in the next-frame
  // queue; the quit queued behind it comes after that call.
  Control("flush", "");
  Engine::Player& player = player_;
  if (!QuonCore::CoroutineMgr::CallNextFrame([&player] { player.RequestQuit(); })) player.RequestQuit();
}

}  // namespace QuonApp
