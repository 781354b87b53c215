#include "SystemEvents.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "EventPump.h"

namespace QuonPlugin {
namespace {

void RaiseVoid(int32_t id) { EventPump::Instance().Raise(id, CallbackKind::Void, {}); }
void RaiseInt(int32_t id, int32_t value) { EventPump::Instance().Raise(id, CallbackKind::Int, {ArgValue(value)}); }

}  // namespace

SystemEvents& SystemEvents::Instance() {
  static auto* events = new SystemEvents;
  return *events;
}

void SystemEvents::Background() {
  {
    std::lock_guard lock(mutex_);
    if (!away_) away_ = std::chrono::steady_clock::now();
  }
  RaiseVoid(1);
}

void SystemEvents::Foreground(std::optional<double> seconds) {
  double ms = 0;
  {
    std::lock_guard lock(mutex_);
    if (seconds) {
      ms = *seconds * 1000;
    } else if (away_) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *away_).count();
    }
    away_.reset();
  }
  const double limit = std::numeric_limits<int32_t>::max();
  RaiseInt(2, static_cast<int32_t>(std::clamp(std::round(ms), 0.0, limit)));
}

void SystemEvents::Terminate() { RaiseVoid(3); }
void SystemEvents::MemoryWarning() { RaiseVoid(4); }
void SystemEvents::NetworkChanged() { RaiseVoid(45); }
void SystemEvents::KeyboardHeight(int32_t height) { RaiseInt(41, height); }
void SystemEvents::Key(int32_t code) { RaiseInt(51, code); }

void SystemEvents::Clear() {
  std::lock_guard lock(mutex_);
  away_.reset();
}

void RaiseAppEvent(const std::string& event, std::optional<double> seconds, int32_t value) {
  auto& events = SystemEvents::Instance();
  if (event == "background") {
    events.Background();
  } else if (event == "foreground") {
    if (seconds && (!std::isfinite(*seconds) || *seconds < 0 || *seconds > 86400 * 24))
      throw std::invalid_argument("\"seconds\" must be a number from 0 to 2073600");
    events.Foreground(seconds);
  } else if (event == "terminate") {
    events.Terminate();
  } else if (event == "memory-warning") {
    events.MemoryWarning();
  } else if (event == "network-change") {
    events.NetworkChanged();
  } else if (event == "keyboard") {
    events.KeyboardHeight(value);
  } else if (event == "key") {
    events.Key(value);
  } else {
    throw std::invalid_argument(
        "unknown event \"" + event +
        "\" (background, foreground, terminate, memory-warning, network-change, keyboard, key)");
  }
}

}  // namespace QuonPlugin
