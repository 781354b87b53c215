#pragma once
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

// A linear tween of a transform's local scale between `from` (its scale when the tween
// was made) and `to` over `duration` seconds of game time. It plays forward (toward
// `to`) or backward (toward `from`) from wherever it is, calls onComplete when it
// reaches either end, and stays for reuse. It lives as a component on the target's
// object, stepped by the frame loop. Main thread only.
class ScaleTween : public Component {
 public:
  // None for a target that is none or destroyed.
  static std::shared_ptr<ScaleTween> Create(Transform* target, Vector3 to, float duration);

  Vector3 from, to{1, 1, 1};
  float duration = 0;
  std::function<void()> onComplete;

  void PlayForward() { Play(1); }
  void PlayBackward() { Play(-1); }
  void Pause() { direction_ = 0; }
  bool isPlaying() const { return direction_ != 0; }
  bool isBackward() const { return direction_ < 0; }
  // Seconds into the tween, 0 at `from`, duration at `to`.
  float elapsed() const { return elapsed_; }
  // Moves the tween by `dt` seconds and applies the scale (the frame loop calls it).
  void Advance(float dt);

 protected:
  void Update() override;

 private:
  void Play(int direction);
  void Apply();
  float elapsed_ = 0;
  int direction_ = 0;
};

}  // namespace Engine
