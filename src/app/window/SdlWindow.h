#pragma once
#include <memory>
#include <string>

#include "engine/render/FramePresenter.h"

namespace QuonApp {

// A desktop window showing the rendered frames, scaled to the window keeping their
// aspect (the window is resizable), that turns the mouse (moves, presses, releases and so
// drags), the wheel and the keyboard (keys by name and typed text) into input actions in
// screen pixels. Closing it makes Present return false. Only the program opens one: the
// headless run never starts SDL's video. Main thread only.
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

 private:
  struct Handles;
  explicit SdlWindow(std::unique_ptr<Handles> handles);
  void Poll(int screenWidth, int screenHeight, std::vector<Engine::InputAction>& input);
  std::unique_ptr<Handles> h_;
  bool closed_ = false;
};

}  // namespace QuonApp
