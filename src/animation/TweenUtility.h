#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Vector.h"

namespace Engine {
class TextMeshLabel;
class Transform;
}  // namespace Engine

namespace Game {

struct TweenScale {
  std::weak_ptr<Engine::Transform> transform;
  Engine::Vector3 targetScale;
  Engine::Vector3 startScale;
  float startTime = 0;  // seconds of delay
  float curTime = 0;
  float time = 0;  // seconds of duration
};

struct TweenMove {
  std::weak_ptr<Engine::Transform> transform;
  Engine::Vector3 targetPosition;  // world positions
  Engine::Vector3 startPosition;
  float startTime = 0;
  float curTime = 0;
  float time = 0;
};

struct TweenTMPAlpha {
  std::weak_ptr<Engine::TextMeshLabel> text;
  int32_t targetAlpha = 0;
  int32_t startAlpha = 0;
  float startTime = 0;
  float curTime = 0;
  float time = 0;
};

// Linear scale, move and label-alpha tweens from flat lists of records: each waits its
// delay, runs its duration and is dropped when done or when its target is gone.
// Update advances them by the frame's scaled delta; GameMain::Update calls it once per
// frame, after the HUD. Main thread only.
class TweenUtility {
 public:
  static std::vector<TweenScale> scaleTweens;
  static std::vector<TweenTMPAlpha> alphaTweens;
  static std::vector<TweenMove> moveTweens;

  // Each sets the start value at once.
  static void AddScaleTween(Engine::Transform* transform, Engine::Vector3 startScale, Engine::Vector3 targetScale,
                            float time, float startTime);
  static void AddMoveTween(Engine::Transform* transform, Engine::Vector3 startPosition, Engine::Vector3 targetPosition,
                           float time, float startTime);
  static void AddTMPAlphaTween(Engine::TextMeshLabel* text, int32_t startAlpha, int32_t targetAlpha, float time,
                               float startTime);
  // Each removes the first record for that target.
  static void RemoveScaleTween(Engine::Transform* transform);
  static void RemoveMoveTween(Engine::Transform* transform);
  static void RemoveTMPAlphaTween(Engine::TextMeshLabel* text);
  // Scale first, then alpha, then move.
  static void Update();
  // Advances by `dt` seconds.
  static void Step(float dt);
  static void Clear();
};

}  // namespace Game
