#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "engine/render/FramePresenter.h"

namespace QuonApp {

// The window module (kWindowModuleFile, beside the program) has one entry point,
// kOpenWindowSymbol: it opens a window of a screen's size and returns it (the caller
// owns it), or null with the reason in `error`.
using OpenWindowFunction = Engine::FramePresenter* (*)(const char* title, int screenWidth, int screenHeight,
                                                       char* error, size_t errorSize);
inline constexpr const char* kWindowModuleFile = "libquon_window.so";
inline constexpr const char* kOpenWindowSymbol = "QuonOpenWindow";

// A desktop window showing the rendered frames, scaled to the window keeping their
// aspect (the window is resizable), that turns the mouse (moves, presses, releases and so
// drags), the wheel and the keyboard (keys by name and typed text) into input actions in
// screen pixels. Closing it makes Present return false. Lives in the window module, which
// only `quon run --window` loads: a headless run never loads SDL. Main thread only.
class SdlWindow : public Engine::FramePresenter {
 public:
  // None, with the reason in `error`, when there is no display or SDL cannot make the window.
  static std::unique_ptr<SdlWindow> Open(const std::string& title, int screenWidth, int screenHeight,
                                         std::string& error);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool Present(int width, int height, const std::vector<uint8_t>& rgba,
               std::vector<Engine::InputAction>& input) override;
  // The desktop's clipboard.
  bool ClipboardText(std::string& text) override;
  bool SetClipboardText(const std::string& text) override;

 private:
  struct Handles;
  explicit SdlWindow(std::unique_ptr<Handles> handles);
  void Poll(int screenWidth, int screenHeight, std::vector<Engine::InputAction>& input);
  std::unique_ptr<Handles> h_;
  bool closed_ = false;
};

}  // namespace QuonApp
