#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QuonCore::UI {

class SpriteAnimation;

// Looping sprite animations of one name, frame count, rate and clock, stepped together
// so they always show the same frame. Groups live for the process. Main thread only.
class SpriteAnimationGroup {
 public:
  static std::map<std::string, std::shared_ptr<SpriteAnimationGroup>> s_Groups;

  int32_t frameCount = 0;
  int32_t fps = 0;
  bool ignoreTimeScale = true;
  std::vector<std::weak_ptr<SpriteAnimation>> m_Animations;
  int32_t spriteIndex = 0;
  float updateTime = 0;
  float intervalTime = 0;

  // Joins the animation to the group of its name (made from it when new); false for
  // none, no frames, fps 0, not looping, a blank name, or a frame count, rate or clock
  // that differs from the group's.
  static bool Add(SpriteAnimation* animation);
  static void Delete(SpriteAnimation* animation);
  // Steps every group; UIMgr::Update calls it once per frame.
  static void Update();
  // Forgets every group (a fresh process state, for tests).
  static void Clear() { s_Groups.clear(); }

 private:
  void Step();
};

}  // namespace QuonCore::UI
