#pragma once
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/UIEvent.h"

namespace Engine {

// A skeletal 2D animation: named animations of known durations, one playing at a time.
// Setting AnimationName starts that animation from its beginning (an unknown name
// stops); time runs at timeScale; each time the animation reaches its end the
// Complete notice carries its name, and a looping animation starts again, a
// non-looping one holds its last pose. Main thread only.
class SkeletonAnimation : public Component {
 public:
  std::map<std::string, float> animations;  // name -> duration in seconds
  bool loop = false;
  float timeScale = 1;
  UIEvent<std::string> Complete;

  const std::string& AnimationName() const { return current_; }
  void set_AnimationName(const std::string& name);
  float trackTime() const { return time_; }
  bool isPlaying() const { return playing_; }
  // Moves the animation by `dt` seconds (the frame loop calls it with the frame's delta).
  void Advance(float dt);

 protected:
  void Update() override;

 private:
  std::string current_;
  float time_ = 0;
  bool playing_ = false;
};

}  // namespace Engine
