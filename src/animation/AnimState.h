#pragma once
#include <cstdint>
#include <vector>

#include "AnimEvent.h"

namespace Game::Animation {

// The play state of one animation of a model (same index as its AnimInfo).
struct AnimState {
  double speed = 1.0;
  double time = 0;  // the state's own play time, never wrapped
  bool paused = false;
  std::vector<AnimEvent> animEvents;  // sorted by time
  int m_Index = 0;
  bool m_Loaded = false;  // a clip node exists for it
  bool m_Enabled = false;
  bool m_EnabledChanged = false;
  bool m_FadeWeight = false;
  bool m_WeightChanged = false;
  float m_FadeSpeed = 0;
  float m_Weight = 0;
  float m_TargetWeight = 0;

  void Enable() {
    m_Enabled = true;
    m_EnabledChanged = true;
    paused = false;
  }
  void Disable() {
    m_Enabled = false;
    m_EnabledChanged = true;
  }
  void Stop() {
    Disable();
    m_Weight = m_TargetWeight = 0;
    m_FadeWeight = false;
    m_FadeSpeed = 0;
    m_WeightChanged = true;
    time = 0;
  }
  void ForceWeight(float w) {
    m_Weight = m_TargetWeight = w;
    m_FadeWeight = false;
    m_FadeSpeed = 0;
    m_WeightChanged = true;
  }
  void SetWeight(float w) {
    m_Weight = w;
    m_WeightChanged = true;
  }
  void FadeWeight(float w, float s) {
    m_TargetWeight = w;
    m_FadeSpeed = s;
    m_FadeWeight = s != 0;
  }
  void ResetFlags() { m_EnabledChanged = m_WeightChanged = false; }
};

// A play request waiting for the current state to yield.
struct QueuedAnimState {
  int32_t index = -1;
  float startTime = 0;
  float fadeTime = 0;  // 0: play without a fade
  friend bool operator==(const QueuedAnimState&, const QueuedAnimState&) = default;
};

}  // namespace Game::Animation
