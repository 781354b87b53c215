#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "AnimInfoSet.h"
#include "AnimState.h"
#include "engine/animation/Playable.h"

namespace Engine {
class AnimationClip;
class PlayableGraph;
}  // namespace Engine

namespace Game::Animation {

// The per-model animation mixer: one state per entry of the model's AnimInfoSet and one
// clip node per loaded state under one mixer node. Each frame (the graph's PrepareFrame)
// it serves the queued play request and advances the states: fades, enable changes,
// events, end of clip, and the mixer weights, normalised to a total of 1 and pushed only
// when some weight changed. The engine evaluates the pose. Unknown names and index -1
// are ignored everywhere. Main thread only.
class ModelPlayable : public Engine::PlayableBehaviour, public std::enable_shared_from_this<ModelPlayable> {
 public:
  using EventListener = std::function<void(int32_t eventId)>;
  void OnPlayableCreate(Engine::Playable playable) override;
  void OnPlayableDestroy(Engine::Playable playable) override;
  void PrepareFrame(Engine::Playable playable, const Engine::FrameData& info) override;
  void Prefetch() const override;

  void SetAnimInfoSet(const AnimInfoSet& animInfoSet);
  int FindState(const std::string& name) const;
  void AddState(const std::string& name, const std::shared_ptr<Engine::AnimationClip>& clip);
  void RemoveState(const std::string& name);
  bool IsStateExist(const std::string& name) const;

  // Requests that respect priorities.
  void Play(const std::string& name, float startTime);
  void Play(int index, float startTime);
  void CrossFade(const std::string& name, float startTime, float fadeTime);
  void CrossFade(int index, float startTime, float fadeTime);
  // Immediate; the by-name forms first empty the queue.
  void ForcePlay(const std::string& name, float startTime);
  void ForcePlay(int index, float startTime);
  void ForceCrossFade(const std::string& name, float startTime, float fadeTime);
  void ForceCrossFade(int index, float startTime, float fadeTime);
  void ForceUpdate(const std::string& name, float time);

  void Stop();
  void Stop(const std::string& name);
  void SetSpeed(const std::string& name, double speed);
  void AddAnimEvent(const std::string& name, int32_t eventId, float time);
  void ClearAnimEvents(const std::string& name);
  void ClearAllAnimEvents();
  void SetAnimEventListener(EventListener listener) { m_EventListener = std::move(listener); }
  // Stops everything, drops events and listener and freezes the per-frame updates.
  void Clear();
  bool bStop = false;

  // The per-frame work PrepareFrame does: queued request, then the state update.
  void UpdateFrame(float deltaTime);

  const std::vector<AnimState>& animStates() const { return m_AnimStates; }
  const std::vector<AnimInfo>& animInfos() const { return m_AnimInfos; }
  const std::vector<QueuedAnimState>& queue() const { return m_Queue; }
  int curStateIndex() const { return m_CurStateIndex; }
  Engine::Playable mixer() const { return m_Mixer; }
  Engine::Playable playable(int index) const;

 private:
  bool Valid(int index) const;
  void EnableState(int index);
  bool TransferSameState(int index, float time);
  void Request(int index, float startTime, float fadeTime, bool crossFade);
  void Decide(int index, float startTime, float fadeTime, bool crossFade);
  void StepQueue();
  void UpdateStates(float dt);
  void LoadOnDemand(int index);
  void FireEvents(int index, double previous, double now);
  void StopState(int index);

  Engine::Playable m_Playable;
  Engine::PlayableGraph* m_Graph = nullptr;  // owns this behaviour
  Engine::Playable m_Mixer;
  std::vector<AnimInfo> m_AnimInfos;
  std::vector<AnimState> m_AnimStates;
  std::vector<Engine::Playable> m_Playables;
  std::vector<bool> m_Loading;  // a load for the state's clip is under way
  std::unordered_map<std::string, int> m_Mapper;
  std::vector<QueuedAnimState> m_Queue;
  EventListener m_EventListener;
  int m_CurStateIndex = -1;
  int m_ReadyIndex = -1;
  std::vector<int32_t> fired_;
};

}  // namespace Game::Animation
