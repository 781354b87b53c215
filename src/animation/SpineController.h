#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace Engine {
class SkeletonAnimation;
}

namespace Game::Spine {

// Starts named animations on the skeletal animation of its object and reports their
// completion through PlayCompleteAction. Main thread only.
class SpineController : public Engine::Component {
 public:
  std::weak_ptr<Engine::SkeletonAnimation> skeletonAnimation;
  std::function<void()> PlayCompleteAction;

  void PlayAnimation(const std::string& name, bool loop);
  // Replaces the completion callback.
  void PlayComplete(std::function<void()> callback) { PlayCompleteAction = std::move(callback); }

 protected:
  void Awake() override;
  void OnDestroy() override { PlayCompleteAction = nullptr; }

 private:
  bool subscribed_ = false;
};

}  // namespace Game::Spine
