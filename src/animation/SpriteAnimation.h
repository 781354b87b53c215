#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/SpriteAtlas.h"
#include "engine/core/Component.h"
#include "engine/ui/Image.h"

namespace QuonCore::UI {

// Steps a UI image through `frames` at `fps`. When enabled it joins the group of its
// name (all members show the same frame, driven by SpriteAnimationGroup::Update);
// when no group takes it, it steps itself each frame. Main thread only.
class SpriteAnimation : public Engine::Component {
 public:
  std::vector<std::shared_ptr<Engine::Sprite>> frames;
  int32_t fps = 10;
  bool ignoreTimeScale = true;
  bool loop = true;
  std::string group;
  std::weak_ptr<Engine::Image> image;
  int32_t spriteIndex = 0;
  float updateTime = 0;
  float intervalTime = 0;
  bool selfControl = false;
  bool paused = false;

  int32_t frameCount() const { return static_cast<int32_t>(frames.size()); }
  // Unpauses and shows frame 0.
  void Play();
  void Pause() { paused = true; }
  // Shows frame `index`; nothing for a negative index, an index not below frameCount,
  // or without an image.
  void UpdateSprite(int32_t index);
  // The clock the animation runs on (unscaled or scaled), in seconds.
  float Clock() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};

}  // namespace QuonCore::UI
