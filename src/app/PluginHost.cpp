#include "PluginHost.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/CoroutineMgr.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "native/binding/NativeLibrary.h"

namespace QuonApp {
namespace {

// Android's key codes of the back and menu keys.
constexpr int kKeyBack = 4;
constexpr int kKeyMenu = 82;
// The style's return-key type that keeps the box shown.
constexpr int kReturnNext = 1;

// The window whose clipboard the plugin uses, and the text last read from it (the
// plugin's callbacks are plain C functions).
Engine::FramePresenter* g_clipboardWindow = nullptr;
std::string g_clipboardText;

using ClipboardGet = const char* (*)();
using ClipboardSet = void (*)(const char*);
void SetPluginClipboard(ClipboardGet get, ClipboardSet set) {
  using Function = void (*)(ClipboardGet, ClipboardSet);
  if (auto hook = reinterpret_cast<Function>(QuonCore::Native::NativeLibrary::Bind("HostSetClipboard"))) hook(get, set);
}

// Where the box lies on a screen of width x height, pixels from the top left: the
// style's rectangle, else a field across the middle of the lower half.
Engine::Rect BoxRect(const nlohmann::json& box, int width, int height) {
  const auto number = [&](const char* key) { return box.value(key, 0.0); };
  if (number("width") > 0 && number("height") > 0)
    return {static_cast<float>(number("left")), static_cast<float>(number("top")), static_cast<float>(number("width")),
            static_cast<float>(number("height"))};
  const float h = std::max(40.0f, static_cast<float>(number("textSize")) * 1.8f);
  return {width * 0.1f, height * 0.6f - h / 2, width * 0.8f, h};
}

}  // namespace

PluginHost::PluginHost(Engine::Player& player) : player_(player) {
  // Network changes and memory pressure, as the host configuration sets them.
  Control("configure", R"({"watchSystem": true})");
  Engine::Application::SetUrlOpener([](const std::string& url) {
    using OpenFunction = void (*)(const char*);
    if (auto open = reinterpret_cast<OpenFunction>(QuonCore::Native::NativeLibrary::Bind("OpenUrl"))) open(url.c_str());
  });
}

PluginHost::~PluginHost() {
  Engine::Application::SetUrlOpener(nullptr);
  if (g_clipboardWindow) SetPluginClipboard(nullptr, nullptr);
  g_clipboardWindow = nullptr;
}

void PluginHost::UseClipboardOf(Engine::FramePresenter* window) {
  g_clipboardWindow = window;
  if (!window) {
    SetPluginClipboard(nullptr, nullptr);
    return;
  }
  SetPluginClipboard(
      [] {
        g_clipboardText.clear();
        return g_clipboardWindow && g_clipboardWindow->ClipboardText(g_clipboardText) ? g_clipboardText.c_str()
                                                                                      : nullptr;
      },
      [](const char* text) {
        if (g_clipboardWindow) g_clipboardWindow->SetClipboardText(text ? text : "");
      });
}

std::optional<nlohmann::json> PluginHost::ShownEditBox() const {
  using TextFunction = const char* (*)(const char*);
  auto text = reinterpret_cast<TextFunction>(QuonCore::Native::NativeLibrary::Bind("HostQueryText"));
  const char* record = text ? text("editBox") : nullptr;
  if (!record) return std::nullopt;
  auto box = nlohmann::json::parse(record, nullptr, false);
  if (!box.is_object() || !box.value("shown", false)) return std::nullopt;
  return box;
}

bool PluginHost::TakeForEditBox(const Engine::InputAction& a, const nlohmann::json& box) {
  using Kind = Engine::InputAction::Kind;
  switch (a.kind) {
    case Kind::Text: Control("editType", nlohmann::json{{"text", a.text}}.dump()); return true;
    case Kind::Key:
      if (a.text == "Return") {
        Control("editSubmit", "");
        if (box.value("returnKeyType", 0) != kReturnNext) Control("editDismiss", "");
      } else if (a.text == "Escape" || a.text == "Back") {
        Control("editDismiss", "");
      } else if (a.text == "Backspace" || a.text == "Delete" || a.text == "Left" || a.text == "Right" ||
                 a.text == "Home" || a.text == "End" || a.text == "SelectAll") {
        Control("editKey", nlohmann::json{{"key", a.text}, {"shift", a.shift}}.dump());
      }
      return a.text != "Menu";  // the box has the keyboard
    case Kind::Down:
    case Kind::Tap:
    case Kind::Up: {
      // Input points run up from the bottom; the box's rectangle down from the top.
      const int height = Engine::Screen::height();
      const Engine::Rect r = BoxRect(box, Engine::Screen::width(), height);
      const float x = a.position.x, y = static_cast<float>(height) - a.position.y;
      const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      if (!inside) {
        if (a.kind != Kind::Up) Control("editDismiss", "");
        return false;
      }
      if (a.kind != Kind::Up) Control("editClick", nlohmann::json{{"x", x}, {"y", y}}.dump());
      return true;
    }
    default: return false;
  }
}

void PluginHost::DrawEditBox(Engine::SoftwareRenderer& renderer, int width, int height, std::vector<uint8_t>& rgba) {
  const auto box = ShownEditBox();
  if (!box) return;
  Engine::TextBoxOverlay overlay;
  overlay.rect = BoxRect(*box, width, height);
  const double size = box->value("textSize", 0.0);
  overlay.fontSize = size > 0 ? static_cast<float>(size) : std::max(12.0f, overlay.rect.height * 0.5f);
  overlay.text = box->value("display", std::string());
  overlay.selectionStart = box->value("selectionStart", size_t{0});
  overlay.selectionEnd = box->value("selectionEnd", size_t{0});
  const auto argb = box->value("textColor", std::vector<int>{0, 0, 0, 0});
  // A style without a colour writes black, as a phone's box would show it.
  if (argb.size() == 4 && (argb[0] | argb[1] | argb[2] | argb[3]) != 0)
    overlay.color = {argb[1] / 255.0f, argb[2] / 255.0f, argb[3] / 255.0f, argb[0] / 255.0f};
  renderer.DrawTextBox(width, height, rgba, overlay);
}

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
  if (action.kind == Kind::Text || action.kind == Kind::Key || action.kind == Kind::Down || action.kind == Kind::Up ||
      action.kind == Kind::Tap) {
    if (const auto box = ShownEditBox(); box && TakeForEditBox(action, *box)) return true;
  }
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
