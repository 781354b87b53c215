#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace QuonPlugin {

// What the phone's system reports about the application, raised through the framework's
// ids: enter background (1), enter foreground with the time away in milliseconds (2),
// terminate (3), memory warning (4), keyboard height (41), network changed (45) and the
// released back and menu keys (51, key codes 4 and 82). The host (a window's focus, an
// input script) decides when. Thread-safe.
class SystemEvents {
 public:
  static SystemEvents& Instance();

  void Background();
  // `seconds` away as given; none: the time since the last Background (0 without one).
  void Foreground(std::optional<double> seconds);
  void Terminate();
  void MemoryWarning();
  void NetworkChanged();
  void KeyboardHeight(int32_t height);
  void Key(int32_t code);
  void Clear();

 private:
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> away_;
};

// The event named by the host control's "app" command: background, foreground
// [seconds], terminate, memory-warning, network-change, keyboard (height in `value`),
// key (code in `value`). Throws std::invalid_argument naming what does not fit.
void RaiseAppEvent(const std::string& event, std::optional<double> seconds, int32_t value);

}  // namespace QuonPlugin
