#include "SdlWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace QuonApp {
namespace {

// Canvas units one wheel notch scrolls (before the scroll view's sensitivity): about a
// line of a list, where the engine's own delta of 1 would hardly move it.
constexpr float kWheelStep = 30;

// The key names the event system and input fields know; other keys are not passed on.
const char* KeyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return "Up";
    case SDLK_DOWN: return "Down";
    case SDLK_LEFT: return "Left";
    case SDLK_RIGHT: return "Right";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "Return";
    case SDLK_ESCAPE: return "Escape";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_DELETE: return "Delete";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    // A phone's menu key.
    case SDLK_F1:
    case SDLK_MENU:
    case SDLK_APPLICATION: return "Menu";
    default: return nullptr;
  }
}

#if defined(SDL_VIDEO_DRIVER_X11) && defined(QUON_WINDOW_X11)
// A window the window system destroys (its close by force, a window manager's kill)
// makes every later request on it fail; Xlib's default handler would end the process
// there. Errors about the window, and all of them once it is gone, mark it closed
// instead, so the run still quits through its release order.
std::atomic<unsigned long> g_xWindow{0};
std::atomic<bool> g_xWindowGone{false};
XErrorHandler g_previousXHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (g_xWindowGone || (g_xWindow != 0 && error->resourceid == g_xWindow)) {
    g_xWindowGone = true;
    return 0;
  }
  return g_previousXHandler ? g_previousXHandler(display, error) : 0;
}

void WatchXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_xWindow = info.info.x11.window;
  g_xWindowGone = false;
  static const bool installed = [] {
    g_previousXHandler = XSetErrorHandler(OnXError);
    return true;
  }();
  (void)installed;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // to hear of its DestroyNotify
}

void NoteXEvent(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == g_xWindow) g_xWindowGone = true;
}
bool XWindowGone() { return g_xWindowGone; }
#else
void WatchXWindow(SDL_Window*) {}
void NoteXEvent(const SDL_Event&) {}
bool XWindowGone() { return false; }
#endif

}  // namespace

struct SdlWindow::Handles {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  bool pressed = false;
  int mouseX = 0, mouseY = 0;  // the last position seen, window points
  int width = 0, height = 0;   // the window's size, as of the events read so far
  bool away = false;           // focus lost or minimised: the app is in the background

  ~Handles() {
    // Of a window the window system destroyed, these requests fail and are ignored.
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // SDL's video stays up until the process ends (the run is over by then): its quit
    // unloads the display libraries while allocations of theirs live on, which leak
    // checkers then report without a name to suppress them by.
  }
};

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string& title, int screenWidth, int screenHeight,
                                           std::string& error) {
  // The run handles SIGINT and SIGTERM itself; a first click on the window counts.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start the video: ") + SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  // SDL falls back to drivers that show nothing; a window nobody sees is no window.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver.empty() || driver == "offscreen" || driver == "dummy") {
    error = "cannot start the video: no display (SDL video driver \"" + driver + "\")";
    SDL_Quit();
    return nullptr;
  }
  auto h = std::make_unique<Handles>();
  // The screen's own size when the display has room, else as large as fits.
  int w = std::max(1, screenWidth), hgt = std::max(1, screenHeight);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
      (w > usable.w * 9 / 10 || hgt > usable.h * 9 / 10)) {
    const Engine::Letterbox fit = Engine::Letterbox::Fit(w, hgt, usable.w * 9 / 10, usable.h * 9 / 10);
    w = std::max(1, fit.width), hgt = std::max(1, fit.height);
  }
  h->window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, hgt, SDL_WINDOW_RESIZABLE);
  if (!h->window) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return nullptr;
  }
  h->renderer = SDL_CreateRenderer(h->window, -1, 0);  // no vsync: the run paces its frames
  if (!h->renderer) h->renderer = SDL_CreateRenderer(h->window, -1, SDL_RENDERER_SOFTWARE);
  if (!h->renderer) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GetWindowSize(h->window, &h->width, &h->height);
  WatchXWindow(h->window);
  SDL_StartTextInput();
  return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(h)));
}

SdlWindow::SdlWindow(std::unique_ptr<Handles> handles) : h_(std::move(handles)) {}

SdlWindow::~SdlWindow() = default;

bool SdlWindow::Present(int width, int height, const std::vector<uint8_t>& rgba,
                        std::vector<Engine::InputAction>& input) {
  if (closed_) return false;
  if (width > 0 && height > 0 && rgba.size() >= static_cast<size_t>(width) * height * 4) {
    if (!h_->texture || h_->textureWidth != width || h_->textureHeight != height) {
      if (h_->texture) SDL_DestroyTexture(h_->texture);
      // Bytes R, G, B, A in memory, as the renderer writes them.
      h_->texture = SDL_CreateTexture(h_->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
      h_->textureWidth = width, h_->textureHeight = height;
    }
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(h_->renderer, &outW, &outH);
    const Engine::Letterbox box = Engine::Letterbox::Fit(width, height, outW, outH);
    SDL_SetRenderDrawColor(h_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(h_->renderer);
    if (h_->texture && box.width > 0) {
      SDL_UpdateTexture(h_->texture, nullptr, rgba.data(), width * 4);
      const SDL_Rect dst{box.x, box.y, box.width, box.height};
      SDL_RenderCopy(h_->renderer, h_->texture, nullptr, &dst);
    }
    SDL_RenderPresent(h_->renderer);
  }
  Poll(width, height, input);
  return !closed_;
}

bool SdlWindow::ClipboardText(std::string& text) {
  char* copy = SDL_GetClipboardText();  // "" when empty or unreadable
  text = copy ? copy : "";
  SDL_free(copy);
  return true;
}

bool SdlWindow::SetClipboardText(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

void SdlWindow::Poll(int screenWidth, int screenHeight, std::vector<Engine::InputAction>& input) {
  using Kind = Engine::InputAction::Kind;
  // Mouse positions are window points, mapped through the picture's box in the window
  // of the size it had when they happened.
  const auto screenPoint = [&](int x, int y) {
    const Engine::Letterbox box = Engine::Letterbox::Fit(screenWidth, screenHeight, h_->width, h_->height);
    return box.ToScreen(static_cast<float>(x), static_cast<float>(y), screenWidth, screenHeight);
  };
  const auto pointer = [&](Kind kind, int x, int y) {
    h_->mouseX = x, h_->mouseY = y;
    // Of the moves between two other events only the last matters.
    if (kind == Kind::Move && !input.empty() && input.back().kind == Kind::Move) input.pop_back();
    Engine::InputAction a;
    a.kind = kind;
    a.position = screenPoint(x, y);
    input.push_back(std::move(a));
  };
  // Losing the focus or being minimised sends the app to the background once; coming
  // back brings it to the foreground (the plugin measures the time away).
  const auto away = [&](bool now) {
    if (h_->away == now) return;
    h_->away = now;
    Engine::InputAction a;
    a.kind = Kind::App;
    a.text = now ? "background" : "foreground";
    input.push_back(std::move(a));
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    NoteXEvent(e);
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: h_->width = e.window.data1, h_->height = e.window.data2; break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
          case SDL_WINDOWEVENT_MINIMIZED: away(true); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: away(false); break;
          case SDL_WINDOWEVENT_RESTORED:
            if (SDL_GetKeyboardFocus() == h_->window) away(false);
            break;
          default: break;
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) pointer(Kind::Move, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || h_->pressed) break;
        h_->pressed = true;
        SDL_CaptureMouse(SDL_TRUE);  // a drag may leave the window
        pointer(Kind::Down, e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || !h_->pressed) break;
        h_->pressed = false;
        SDL_CaptureMouse(SDL_FALSE);
        pointer(Kind::Up, e.button.x, e.button.y);
        break;
      case SDL_MOUSEWHEEL: {
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        Engine::InputAction a;
        a.kind = Kind::Scroll;
        a.position = screenPoint(h_->mouseX, h_->mouseY);
        // Wheel down (towards the user) shows what is below: the content moves up.
        a.delta = {-static_cast<float>(e.wheel.x) * flip * kWheelStep,
                   -static_cast<float>(e.wheel.y) * flip * kWheelStep};
        input.push_back(std::move(a));
        break;
      }
      case SDL_KEYDOWN: {
        const bool control = (e.key.keysym.mod & KMOD_CTRL) != 0;
        const char* name = control && e.key.keysym.sym == SDLK_a ? "SelectAll" : KeyName(e.key.keysym.sym);
        if (name) {
          Engine::InputAction a;
          a.kind = Kind::Key;
          a.text = name;
          a.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
          input.push_back(std::move(a));
        }
        break;
      }
      case SDL_TEXTINPUT: {
        Engine::InputAction a;
        a.kind = Kind::Text;
        a.text = e.text.text;
        input.push_back(std::move(a));
        break;
      }
      default: break;
    }
  }
  if (XWindowGone()) closed_ = true;
}

}  // namespace QuonApp

extern "C" __attribute__((visibility("default"))) Engine::FramePresenter* QuonOpenWindow(const char* title,
                                                                                         int screenWidth,
                                                                                         int screenHeight, char* error,
                                                                                         size_t errorSize) {
  std::string why;
  auto window = QuonApp::SdlWindow::Open(title ? title : "", screenWidth, screenHeight, why);
  if (!window && error && errorSize > 0) {
    std::strncpy(error, why.c_str(), errorSize - 1);
    error[errorSize - 1] = '\0';
  }
  return window.release();
}
