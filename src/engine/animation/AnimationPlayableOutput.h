#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Playable.h"
#include "engine/core/Vector.h"

namespace Engine {

class AnimatedProperties;
class Animator;
class Transform;
enum class CurveTarget : int32_t;

// Where a graph's pose goes: the clips reachable from the source node, each with the
// product of the input weights on its way, are sampled at their nodes' times and
// blended into the transforms (and float properties) below the target animator.
// Positions, scales and floats blend linearly; rotations as quaternions. Where the
// weights of the clips that animate a value add up to less than 1, the value's rest
// pose (what it was when first animated) fills the remainder; a frame in which no clip
// has weight leaves the objects as they are. Made by PlayableGraph.
class AnimationPlayableOutput {
 public:
  // A clip node's curves resolved to this output's channels, kept on the node.
  struct ClipBinding {
    struct Group {
      int32_t channel = -1;
      std::array<int32_t, 3> curves{-1, -1, -1};  // curve index per component
      std::array<uint32_t, 3> segments{0, 0, 0};  // each curve's last key interval
    };
    const AnimationPlayableOutput* output = nullptr;
    uint32_t generation = 0;
    std::vector<Group> groups;
  };

  AnimationPlayableOutput(std::string name, std::shared_ptr<Animator> target);
  ~AnimationPlayableOutput();
  AnimationPlayableOutput(const AnimationPlayableOutput&) = delete;
  AnimationPlayableOutput& operator=(const AnimationPlayableOutput&) = delete;

  const std::string& name() const { return name_; }
  Playable GetSourcePlayable() const { return source_; }
  void SetSourcePlayable(Playable source) { source_ = source; }
  const std::shared_ptr<Animator>& GetTarget() const { return target_; }
  // A new target drops every resolved channel.
  void SetTarget(std::shared_ptr<Animator> target);

 private:
  friend class PlayableGraph;
  struct Channel {
    std::shared_ptr<Transform> transform;
    std::shared_ptr<AnimatedProperties> properties;
    CurveTarget target;
    int slot = -1;
    Vector3 rest;
    Vector4 restRotation;  // rotations: `rest` as a quaternion, for the frames that fill with it
    // Accumulated this frame.
    uint32_t stamp = 0;
    float weight = 0;
    Vector3 sum;
    Vector4 rotation;
  };

  void Evaluate(PlayableGraph& graph);
  void Sample(const AnimationClip& clip, double time, ClipBinding& binding, float weight);
  void Bind(const AnimationClip& clip, ClipBinding& binding);
  int32_t ChannelFor(const std::string& path, CurveTarget target, const std::string& property);
  void Write();
  void Prefetch() const;

  std::string name_;
  std::shared_ptr<Animator> target_;
  Playable source_;
  std::vector<Channel> channels_;
  struct ChannelKey {
    std::string path, property;
  };
  std::vector<ChannelKey> keys_;  // beside the channels: read only when a clip is bound
  std::vector<int32_t> touched_;
  std::vector<std::pair<int32_t, float>> stack_;
  uint32_t generation_ = 1;
  uint32_t stamp_ = 0;
};

}  // namespace Engine
