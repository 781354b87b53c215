/*
 * Builds the pieces that animation tests share: animation records, clips with a constant pose, and
 * a rig that drives a model playable without a scene object. The rig makes a graph around the
 * playable, hands it the records and then puts a matching clip in the clip cache for each record,
 * so no clip files are needed. Tests advance time through the rig and read states and mixer
 * weights by name.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimInfoSet.h"
#include "animation/AnimManager.h"
#include "animation/ModelPlayable.h"
#include "engine/animation/PlayableGraph.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/SerializedValue.h"
#include "engine/player/Player.h"

namespace QuonTest {

inline Game::Animation::AnimInfo Info(const std::string& name, bool loop, float length, float forceLength = 0,
                                      int32_t priority = 0, bool stopAtEnd = false) {
  Game::Animation::AnimInfo a;
  a.name = name;
  // The path follows from the name, so run gives Anim/run.anim. A clip has to be cached under this
  // same path for the state to find it.
  a.path = "Anim/" + name + ".anim";
  a.loop = loop;
  a.length = length;
  a.forceLength = forceLength;
  a.priority = priority;
  a.stopAtEnd = stopAtEnd;
  return a;
}

// A clip that moves the child "Bone" to a constant position and Euler rotation.
inline std::shared_ptr<Engine::AnimationClip> PoseClip(const std::string& name, float x, float rotY, float length,
                                                       bool loop) {
  using V = Engine::SerializedValue;
  auto key = [](float t, float a, float b, float c) {
    return V::MakeArray({V::Float(t), V::Float(a), V::Float(b), V::Float(c)});
  };
  auto curve = [&](const char* property, float a, float b, float c) {
    return V::MakeObject({{"path", V::String("Bone")},
                          {"property", V::String(property)},
                          {"keys", V::MakeArray({key(0, a, b, c), key(length, a, b, c)})}});
  };
  V fields = V::MakeObject(
      {{"length", V::Float(length)},
       {"loop", V::Bool(loop)},
       {"curves", V::MakeArray({curve("localPosition", x, 0, 0), curve("localEulerAngles", 0, rotY, 0)})}});
  std::string error;
  auto clip = Engine::AnimationClip::FromFields(name, fields, &error);
  return clip;
}

// Puts a clip in the clip cache as a completed load does.
inline void CacheClip(const std::string& path, const std::shared_ptr<Engine::AnimationClip>& clip) {
  Game::Animation::AnimManager::LoadAnimClipCallback(path, clip, QuonCore::Resource::LoadErrorCode::None, {});
}

// A ModelPlayable in a graph of its own (its output has no animator), with a cached
// clip for every state; frames are evaluated by hand.
struct MixerRig {
  // Declared first so that the player is built before the graph and destroyed after it.
  Engine::Player player{Engine::PlayerConfig{}};
  std::shared_ptr<Engine::PlayableGraph> graph = Engine::PlayableGraph::Create("rig");
  std::shared_ptr<Game::Animation::ModelPlayable> mp = std::make_shared<Game::Animation::ModelPlayable>();
  // Keeps the clips alive, since the clip cache does not own what it holds.
  std::vector<std::shared_ptr<Engine::AnimationClip>> clips;

  explicit MixerRig(const std::vector<Game::Animation::AnimInfo>& infos) {
    Game::Animation::AnimManager::Init();
    auto node = graph->CreateScriptPlayable(mp, 1);
    graph->CreateAnimationOutput("AnimationOutput", nullptr)->SetSourcePlayable(node);
    Game::Animation::AnimInfoSet set;
    set.animations = infos;
    // The playable knows its animations before their clips are cached, the same order as when
    // loads finish after a model is made.
    mp->SetAnimInfoSet(set);
    for (const auto& info : infos) {
      clips.push_back(PoseClip(info.name, 0, 0, info.length, info.loop));
      CacheClip(info.path, clips.back());
    }
  }
  // The manager is released while the graph, the playable and the clips still exist, because
  // members are destroyed after this body has run.
  ~MixerRig() { Game::Animation::AnimManager::Release(); }

  void Frame(float dt) { graph->Evaluate(dt); }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  int Index(const std::string& name) const { return mp->FindState(name); }
  const Game::Animation::AnimState& State(const std::string& name) const {
    // A negative index turns into a huge size_t, so at() throws instead of reading outside the
    // list.
    return mp->animStates().at(static_cast<size_t>(Index(name)));
  }
  std::string Current() const {
    int i = mp->curStateIndex();
    return i < 0 ? "" : mp->animInfos().at(static_cast<size_t>(i)).name;
  }
  float MixerWeight(const std::string& name) const { return mp->mixer().GetInputWeight(Index(name)); }
  float MixerSum() const {
    float sum = 0;
    for (int i = 0; i < mp->mixer().GetInputCount(); ++i) sum += mp->mixer().GetInputWeight(i);
    return sum;
  }
};

}  // namespace QuonTest
