#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnimInfoSet.h"
#include "ModelPlayable.h"
#include "engine/core/Component.h"

namespace Engine {
class Animator;
class AnimationPlayableOutput;
class PlayableGraph;
}  // namespace Engine

namespace Game::Animation {

// The component on every animated model: builds the model's animation graph (a
// ModelPlayable under a script node, an output "AnimationOutput" to the animator on the
// same object), preloads the clips marked for it, starts the graph on the first play
// request and forwards the scripts' calls by state name. Name-taking operations do
// nothing for an empty or unknown name; queries then give 0, false or "". Template
// type "AnimController", field "animInfoSet" (an asset reference). Main thread only.
class AnimController : public Engine::Component {
 public:
  using Callback = std::function<void()>;

  // Template, bundle and behaviour types of the animation layer; idempotent.
  static void RegisterTypes();

  std::shared_ptr<AnimInfoSet> animInfoSet;

  // The creation steps (run by Awake; scripts may run them again, which first destroys
  // the graph made before): find the animator, make the graph on scaled game time, the
  // ModelPlayable and the output, then preload. The graph does not play yet.
  void Create();

  void Play();
  void Play(const std::string& name, float startTime);
  void ForcePlay(const std::string& name, float startTime);
  void CrossFade(const std::string& name, float length, float startTime);
  void ForceCrossFade(const std::string& name, float length, float startTime);
  void ForceUpdate(const std::string& name, float time);
  void Stop();
  void Stop(const std::string& name);
  void SetSpeed(const std::string& name, double speed);
  void AddAnimEvent(const std::string& name, int32_t eventId, float time);
  void ClearAnimEvents(const std::string& name);
  void ClearAllAnimEvents();
  void SetAnimEventListener(ModelPlayable::EventListener listener);
  void Pause() {}
  void Resume() {}
  void ClearData();
  void BindCom();

  float GetLength(const std::string& name) const;
  // The largest float for a stopAtEnd state.
  float GetForceLength(const std::string& name) const;
  std::string GetPath(const std::string& name) const;
  bool HadAnim(const std::string& name) const;
  bool HadLoadAnim(const std::string& name) const;

  // Stored, and called at once when no preload is pending.
  void SetPreloadCallback(Callback cb);

  const std::shared_ptr<Engine::Animator>& animator() const { return m_Animator; }
  const std::shared_ptr<Engine::PlayableGraph>& graph() const { return m_Graph; }
  ModelPlayable* modelPlayable() const { return m_Playable.get(); }
  bool playing() const { return m_Playing; }
  const std::vector<std::string>& preLoadingList() const { return preLoadingList_; }

 protected:
  void Awake() override { Create(); }
  void OnDestroy() override;

 private:
  const AnimInfo* Find(const std::string& name) const;
  bool StartGraph(const std::string& name);
  void Preload();
  void CheckPreloadDone();

  std::shared_ptr<Engine::Animator> m_Animator;
  std::shared_ptr<Engine::PlayableGraph> m_Graph;
  std::shared_ptr<ModelPlayable> m_Playable;
  bool m_Playing = false;
  std::vector<std::string> preLoadingList_;
  bool preLoadingListMade_ = false;
  Callback preloadDone;
  uint32_t generation_ = 0;  // counts Create calls; older preloads are ignored
};

}  // namespace Game::Animation
