/*
 * Hooks the skeleton's completion event once and forwards it to whichever callback is set at that
 * moment.
 */
#include "SpineController.h"

#include "engine/core/GameObject.h"
#include "engine/skeleton/SkeletonAnimation.h"

namespace Game::Spine {

void SpineController::Awake() {
  auto skeleton = gameObject()->GetComponent<Engine::SkeletonAnimation>();
  skeletonAnimation = skeleton;
  if (!skeleton || subscribed_) return;
  subscribed_ = true;
  // Held weakly, so the listener does not keep the controller alive.
  std::weak_ptr<SpineController> self = SharedAs<SpineController>();
  skeleton->Complete.AddListener([self](const std::string&) {
    auto s = self.lock();
    if (!s || s->destroyed() || !s->PlayCompleteAction) return;
    // Copied first, since the callback may replace or clear PlayCompleteAction while it runs.
    const auto action = s->PlayCompleteAction;
    action();
  });
}

void SpineController::PlayAnimation(const std::string& name, bool loop) {
  auto skeleton = skeletonAnimation.lock();
  if (Engine::Object::IsNull(skeleton)) return;
  skeleton->loop = loop;
  skeleton->set_AnimationName(name);
}

}  // namespace Game::Spine
