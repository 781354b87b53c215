/*
 * Drives a model's animation by state name through a playable graph that Create builds. Clips
 * marked for preload come from AnimManager, either at once or through a later callback, and become
 * states of the ModelPlayable. Play requests pass through StartGraph, which starts the graph on
 * the first one, and then go to the playable. Length and path queries read animInfoSet instead, so
 * they work before any clip is loaded. Calls that need the playable do nothing until Create has
 * run.
 */
#include "AnimController.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "AnimManager.h"
#include "ChangeChouKaState.h"
#include "engine/animation/Animator.h"
#include "engine/animation/PlayableGraph.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"

namespace Game::Animation {

void AnimController::RegisterTypes() {
  static std::once_flag once;
  // Runs the registrations once per process, however often the function is called.
  std::call_once(once, [] {
    Engine::DataAsset::RegisterType<AnimInfoSet>(AnimInfoSet::kTypeName);
    Engine::ComponentTypes::Register<AnimController>(
        "AnimController", [](AnimController& c, const Engine::SerializedValue& f, const Engine::InstanceRefs&) {
          c.animInfoSet = f["animInfoSet"].assetAs<AnimInfoSet>();
        });
    Engine::StateMachineBehaviour::RegisterType("ChangeChouKaState",
                                                [] { return std::make_shared<ChangeChouKaState>(); });
  });
}

void AnimController::Create() {
  if (m_Graph && m_Graph->IsValid()) m_Graph->Destroy();
  // Load callbacks still pending from an earlier Create carry the old number and are dropped.
  ++generation_;
  // Makes the next play request start the new graph; Stop leaves this flag alone.
  m_Playing = false;
  m_Animator = gameObject() ? gameObject()->GetComponent<Engine::Animator>() : nullptr;
  m_Graph = Engine::PlayableGraph::Create(name() + ".AnimController");
  m_Graph->SetTimeUpdateMode(Engine::DirectorUpdateMode::GameTime);
  m_Playable = std::make_shared<ModelPlayable>();
  Engine::Playable node = m_Graph->CreateScriptPlayable(m_Playable, 1);
  if (animInfoSet) {
    m_Playable->SetAnimInfoSet(*animInfoSet);
  } else {
    m_Playable->SetAnimInfoSet(AnimInfoSet());
  }
  m_Graph->CreateAnimationOutput("AnimationOutput", m_Animator)->SetSourcePlayable(node);
  preLoadingList_.clear();
  preLoadingList_.reserve(8);
  // Set before Preload, whose final check would otherwise never report completion.
  preLoadingListMade_ = true;
  Preload();
}

void AnimController::Preload() {
  if (!animInfoSet) return;
  // Held weakly so that a pending load does not keep the component alive.
  std::weak_ptr<AnimController> weak = SharedAs<AnimController>();
  const uint32_t generation = generation_;
  for (const AnimInfo& info : animInfoSet->animations) {
    if (!info.preload) continue;
    if (auto clip = AnimManager::GetAnimClip(info.path)) {
      m_Playable->AddState(info.name, clip);
      continue;
    }
    // Listed before the load is requested, so a callback that runs immediately finds its name to
    // remove.
    preLoadingList_.push_back(info.name);
    const std::string name = info.name;
    AnimManager::LoadAnimClip(info.path, [weak, generation, name](const std::shared_ptr<Engine::AnimationClip>& clip) {
      auto self = weak.lock();
      // After a second Create, generation_ is 2 while callbacks of the first still hold 1; without
      // this test they could remove a name the new run is waiting for.
      if (!self || self->destroyed() || self->generation_ != generation) return;
      // A failed load adds no state, but its name still leaves the list, so one missing clip does
      // not hold up completion.
      if (clip) self->m_Playable->AddState(name, clip);
      auto& list = self->preLoadingList_;
      auto it = std::find(list.begin(), list.end(), name);
      if (it != list.end()) list.erase(it);
      self->CheckPreloadDone();
    });
  }
  CheckPreloadDone();
}

void AnimController::CheckPreloadDone() {
  // An empty list alone is not enough: before Create it is empty too. The callback stays stored,
  // so a later Create can call it again.
  if (preLoadingListMade_ && preLoadingList_.empty() && preloadDone) {
    Callback cb = preloadDone;  // the callback may replace itself
    cb();
  }
}

void AnimController::SetPreloadCallback(Callback cb) {
  preloadDone = std::move(cb);
  CheckPreloadDone();
}

// Checks only that the name is not empty, so an unknown name also starts the graph.
bool AnimController::StartGraph(const std::string& name) {
  if (name.empty() || !m_Graph || !m_Playable) return false;
  if (!m_Playing) {
    m_Graph->Play();
    m_Playing = true;
  }
  return true;
}

void AnimController::Play() {
  if (animInfoSet && !animInfoSet->defaultAnimation.empty()) Play(animInfoSet->defaultAnimation, 0);
}

void AnimController::Play(const std::string& name, float startTime) {
  if (StartGraph(name)) m_Playable->Play(name, startTime);
}

void AnimController::ForcePlay(const std::string& name, float startTime) {
  if (StartGraph(name)) m_Playable->ForcePlay(name, startTime);
}

void AnimController::CrossFade(const std::string& name, float length, float startTime) {
  // The playable takes the start time before the fade length, the reverse of this method: length
  // 0.2 and start 0 are passed on as 0, 0.2.
  if (StartGraph(name)) m_Playable->CrossFade(name, startTime, length);
}

void AnimController::ForceCrossFade(const std::string& name, float length, float startTime) {
  if (StartGraph(name)) m_Playable->ForceCrossFade(name, startTime, length);
}

void AnimController::ForceUpdate(const std::string& name, float time) {
  if (StartGraph(name)) m_Playable->ForceUpdate(name, time);
}

void AnimController::Stop() {
  if (m_Playable) m_Playable->Stop();
}

void AnimController::Stop(const std::string& name) {
  if (!name.empty() && m_Playable) m_Playable->Stop(name);
}

void AnimController::SetSpeed(const std::string& name, double speed) {
  if (!name.empty() && m_Playable) m_Playable->SetSpeed(name, speed);
}

void AnimController::AddAnimEvent(const std::string& name, int32_t eventId, float time) {
  if (!name.empty() && m_Playable) m_Playable->AddAnimEvent(name, eventId, time);
}

void AnimController::ClearAnimEvents(const std::string& name) {
  if (!name.empty() && m_Playable) m_Playable->ClearAnimEvents(name);
}

void AnimController::ClearAllAnimEvents() {
  if (m_Playable) m_Playable->ClearAllAnimEvents();
}

void AnimController::SetAnimEventListener(ModelPlayable::EventListener listener) {
  if (m_Playable) m_Playable->SetAnimEventListener(std::move(listener));
}

void AnimController::ClearData() {
  if (m_Playable) m_Playable->Clear();
}

void AnimController::BindCom() {
  if (m_Playable) m_Playable->bStop = false;
}

// Linear search; the first of several entries with the same name wins. The pointer refers into the
// asset's list, so it must not be kept across changes to that list.
const AnimInfo* AnimController::Find(const std::string& name) const {
  if (!animInfoSet || name.empty()) return nullptr;
  for (const auto& a : animInfoSet->animations) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

float AnimController::GetLength(const std::string& name) const {
  const AnimInfo* a = Find(name);
  return a ? a->length : 0;
}

float AnimController::GetForceLength(const std::string& name) const {
  const AnimInfo* a = Find(name);
  if (!a) return 0;
  // stopAtEnd overrides the stored forceLength: an entry with forceLength 1.5 and stopAtEnd set
  // gives the largest float, not 1.5.
  return a->stopAtEnd ? std::numeric_limits<float>::max() : a->forceLength;
}

std::string AnimController::GetPath(const std::string& name) const {
  const AnimInfo* a = Find(name);
  return a ? a->path : std::string();
}

bool AnimController::HadAnim(const std::string& name) const { return Find(name) != nullptr; }

bool AnimController::HadLoadAnim(const std::string& name) const {
  const AnimInfo* a = Find(name);
  // Asks AnimManager for the clip, not the playable for a state, so clips loaded by other users of
  // the same path count too.
  return a && AnimManager::GetAnimClip(a->path) != nullptr;
}

// The playable itself is kept, so m_Playable stays non-null after this; only its events and
// listener are dropped.
void AnimController::OnDestroy() {
  if (m_Graph && m_Graph->IsValid()) m_Graph->Destroy();
  if (m_Playable) {
    m_Playable->ClearAllAnimEvents();
    m_Playable->SetAnimEventListener(nullptr);
  }
}

}  // namespace Game::Animation
