/*
 * Advances UI image frames on a timer, either per component or per named group. OnEnable offers
 * the component to SpriteAnimationGroup::Add: if accepted, selfControl is false, its own Update
 * returns at once and the group's Step pushes the shared spriteIndex into it; if refused, it steps
 * itself. Both paths draw through UpdateSprite. Groups sit in the static s_Groups and outlast
 * their members.
 */
#include "SpriteAnimation.h"

#include <algorithm>
#include <cmath>

#include "SpriteAnimationGroup.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace QuonCore::UI {

std::map<std::string, std::shared_ptr<SpriteAnimationGroup>> SpriteAnimationGroup::s_Groups;

namespace {
float ClockOf(bool ignoreTimeScale) {
  return static_cast<float>(ignoreTimeScale ? Engine::Time::unscaledTime() : Engine::Time::time());
}
// Also true for an empty string, because all_of holds for an empty range.
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}
}  // namespace

void SpriteAnimation::Awake() {
  if (auto i = gameObject()->GetComponent<Engine::Image>()) image = i;
  // Seconds per frame: fps 10 gives 0.1. A negative rate counts as its positive, and 0 is left out
  // to avoid the division.
  if (fps != 0) intervalTime = std::fabs(1.0f / static_cast<float>(fps));
}

float SpriteAnimation::Clock() const { return ClockOf(ignoreTimeScale); }

void SpriteAnimation::OnEnable() {
  selfControl = !SpriteAnimationGroup::Add(this);
  if (selfControl) {
    paused = false;
    UpdateSprite(0);
  }
}

void SpriteAnimation::OnDisable() { SpriteAnimationGroup::Delete(this); }

void SpriteAnimation::Play() {
  paused = false;
  UpdateSprite(0);
}

void SpriteAnimation::UpdateSprite(int32_t index) {
  auto img = image.lock();
  if (index < 0 || Engine::Object::IsNull(img) || index >= frameCount()) return;
  spriteIndex = index;
  img->sprite = frames[static_cast<size_t>(index)];
  img->SetVerticesDirty();
}

void SpriteAnimation::Update() {
  if (!selfControl || paused || frames.empty() || fps == 0) return;
  const float clock = Clock();
  if (!(clock > updateTime)) return;
  // The next frame is due from now, not from the missed moment, so a long stall advances one frame
  // rather than catching up.
  updateTime = clock + intervalTime;
  // A non-looping animation stays on its last frame.
  if (loop || spriteIndex + 1 < frameCount()) UpdateSprite((spriteIndex + 1) % frameCount());
}

bool SpriteAnimationGroup::Add(SpriteAnimation* a) {
  if (!a || a->frames.empty() || a->fps == 0 || !a->loop || Blank(a->group)) return false;
  auto& slot = s_Groups[a->group];
  if (!slot) {
    slot = std::make_shared<SpriteAnimationGroup>();
    slot->frameCount = a->frameCount();
    slot->fps = a->fps;
    slot->ignoreTimeScale = a->ignoreTimeScale;
    slot->intervalTime = std::fabs(1.0f / static_cast<float>(a->fps));
  }
  SpriteAnimationGroup& g = *slot;
  // The first member fixes the settings: a group made with 8 frames refuses an animation with 6,
  // which then steps itself.
  if (g.frameCount != a->frameCount() || g.fps != a->fps || g.ignoreTimeScale != a->ignoreTimeScale) return false;
  const bool member = std::any_of(g.m_Animations.begin(), g.m_Animations.end(),
                                  [a](const std::weak_ptr<SpriteAnimation>& w) { return w.lock().get() == a; });
  if (!member) g.m_Animations.push_back(a->SharedAs<SpriteAnimation>());
  a->UpdateSprite(g.spriteIndex);  // in step with the others at once
  return true;
}

void SpriteAnimationGroup::Delete(SpriteAnimation* a) {
  if (!a) return;
  auto it = s_Groups.find(a->group);
  if (it == s_Groups.end()) return;
  // Expired members are swept out too. The emptied group stays with its spriteIndex, so a later
  // joiner starts from that frame.
  std::erase_if(it->second->m_Animations, [a](const std::weak_ptr<SpriteAnimation>& w) {
    auto s = w.lock();
    return !s || s.get() == a;
  });
}

void SpriteAnimationGroup::Step() {
  std::erase_if(m_Animations, [](const std::weak_ptr<SpriteAnimation>& w) { return Engine::Object::IsNull(w.lock()); });
  if (m_Animations.empty() || frameCount == 0 || fps == 0) return;
  const float clock = ClockOf(ignoreTimeScale);
  if (!(clock > updateTime)) return;
  updateTime = clock + intervalTime;
  spriteIndex = (spriteIndex + 1) % frameCount;
  // A copy, so a change to m_Animations during the loop cannot invalidate the iteration.
  const auto members = m_Animations;
  for (const auto& w : members) {
    if (auto a = w.lock()) a->UpdateSprite(spriteIndex);
  }
}

void SpriteAnimationGroup::Update() {
  for (auto& [name, group] : s_Groups) group->Step();
}

}  // namespace QuonCore::UI
