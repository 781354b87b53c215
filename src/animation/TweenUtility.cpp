/*
 * Runs three independent lists of timed changes: scale, text alpha and position. An Add call puts
 * the target at its start value at once and appends a record that refers to it weakly; Step then
 * adds dt to the records, applies the interpolated value once the delay is over, and drops records
 * that have ended or lost their target. The lists are static, and a second tween on one target
 * does not replace the first.
 */
#include "TweenUtility.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/TextMeshLabel.h"

namespace Game {

std::vector<TweenScale> TweenUtility::scaleTweens;
std::vector<TweenTMPAlpha> TweenUtility::alphaTweens;
std::vector<TweenMove> TweenUtility::moveTweens;

namespace {

template <typename T>
std::weak_ptr<T> WeakOf(T* object) {
  if (Engine::Object::IsNull(object)) return {};
  return object->template SharedAs<T>();
}

// The result carries no ownership, so use it within the pass and do not store it.
template <typename T>
T* Live(const std::weak_ptr<T>& w) {
  auto o = w.lock();
  return Engine::Object::IsNull(o) ? nullptr : o.get();
}

Engine::Vector3 Lerp(const Engine::Vector3& a, const Engine::Vector3& b, float t) { return a + (b - a) * t; }

// One pass over a list: `target` reads a record's live target, `apply` sets the value
// at a fraction 0..1; finished records and those whose target is gone are dropped.
template <typename R, typename Target, typename Apply>
void Advance(std::vector<R>& list, float dt, Target target, Apply apply) {
  for (auto& r : list) {
    auto* t = target(r);
    if (!t) continue;
    r.curTime += dt;
    if (r.curTime < r.startTime) continue;
    // The end is applied as exactly 1, so the target lands on its final value however large dt
    // was, and a time of 0 never reaches the division below.
    if (r.curTime >= r.startTime + r.time) {
      apply(r, *t, 1.0f);
    } else {
      // With startTime 0.5 and time 2, a curTime of 1.5 gives 0.5.
      apply(r, *t, (r.curTime - r.startTime) / r.time);
    }
  }
  // Erasing waits until the loop is over, which keeps its iteration valid. Repeating the end test
  // drops a record in the same pass that applied its final value.
  std::erase_if(list, [&](R& r) { return r.curTime >= r.time + r.startTime || !target(r); });
}

// Removes only the earliest added match; a second tween on the same target keeps running.
template <typename R, typename T, typename Get>
void RemoveFirst(std::vector<R>& list, T* target, Get get) {
  auto it = std::find_if(list.begin(), list.end(), [&](const R& r) { return get(r).lock().get() == target; });
  if (it != list.end()) list.erase(it);
}

}  // namespace

void TweenUtility::AddScaleTween(Engine::Transform* transform, Engine::Vector3 startScale, Engine::Vector3 targetScale,
                                 float time, float startTime) {
  if (Engine::Object::IsNull(transform)) return;
  transform->localScale = startScale;
  // The record takes the target value before the start value, the reverse of the parameters.
  scaleTweens.push_back({WeakOf(transform), targetScale, startScale, startTime, 0, time});
}

void TweenUtility::AddMoveTween(Engine::Transform* transform, Engine::Vector3 startPosition,
                                Engine::Vector3 targetPosition, float time, float startTime) {
  if (Engine::Object::IsNull(transform)) return;
  transform->set_position(startPosition);
  moveTweens.push_back({WeakOf(transform), targetPosition, startPosition, startTime, 0, time});
}

void TweenUtility::AddTMPAlphaTween(Engine::TextMeshLabel* text, int32_t startAlpha, int32_t targetAlpha, float time,
                                    float startTime) {
  if (Engine::Object::IsNull(text)) return;
  text->set_alpha(static_cast<float>(startAlpha));
  alphaTweens.push_back({WeakOf(text), targetAlpha, startAlpha, startTime, 0, time});
}

void TweenUtility::RemoveScaleTween(Engine::Transform* transform) {
  RemoveFirst(
      scaleTweens, transform, [](const TweenScale& r) -> const auto& { return r.transform; });
}
void TweenUtility::RemoveMoveTween(Engine::Transform* transform) {
  RemoveFirst(
      moveTweens, transform, [](const TweenMove& r) -> const auto& { return r.transform; });
}
void TweenUtility::RemoveTMPAlphaTween(Engine::TextMeshLabel* text) {
  RemoveFirst(
      alphaTweens, text, [](const TweenTMPAlpha& r) -> const auto& { return r.text; });
}

void TweenUtility::Step(float dt) {
  Advance(
      scaleTweens, dt, [](TweenScale& r) { return Live(r.transform); },
      [](TweenScale& r, Engine::Transform& t, float k) { t.localScale = Lerp(r.startScale, r.targetScale, k); });
  Advance(
      alphaTweens, dt, [](TweenTMPAlpha& r) { return Live(r.text); },
      [](TweenTMPAlpha& r, Engine::TextMeshLabel& t, float k) {
        // From 1 to 0 at k 0.25 this gives 0.75; the casts keep the fraction that integers would
        // lose.
        t.set_alpha(static_cast<float>(r.startAlpha) + static_cast<float>(r.targetAlpha - r.startAlpha) * k);
      });
  Advance(
      moveTweens, dt, [](TweenMove& r) { return Live(r.transform); },
      [](TweenMove& r, Engine::Transform& t, float k) { t.set_position(Lerp(r.startPosition, r.targetPosition, k)); });
}

void TweenUtility::Update() { Step(Engine::Time::deltaTime()); }

// Targets keep the values they have reached.
void TweenUtility::Clear() {
  scaleTweens.clear();
  alphaTweens.clear();
  moveTweens.clear();
}

}  // namespace Game
