#pragma once
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Engine {

// A list of listeners invoked in the order they were added. Invoke walks a copy, so a
// listener may add or remove listeners (the change applies from the next Invoke).
// Main thread only.
template <typename... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  // An empty function is ignored.
  void AddListener(Listener listener) {
    if (listener) listeners_.push_back(std::move(listener));
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }

  void Invoke(Args... args) const {
    const std::vector<Listener> snapshot = listeners_;
    for (const auto& l : snapshot) l(args...);
  }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace Engine
