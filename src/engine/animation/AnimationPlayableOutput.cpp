#include "AnimationPlayableOutput.h"

#include <cmath>

#include "AnimatedProperties.h"
#include "Animator.h"
#include "PlayableGraph.h"
#include "Rotation.h"
#include "engine/assets/AnimationClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefetch.h"
#include "engine/core/Transform.h"

namespace Engine {

namespace {

float& At(Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// q and -q are one rotation but would cancel in a sum, so the sign follows what has been summed so
// far. The sum is not of unit length; Write normalizes it.
void AddScaled(Vector4& sum, Vector4 q, float w) {
  if (Dot(sum, q) < 0) w = -w;  // the same rotation on the near side
  sum.x += q.x * w;
  sum.y += q.y * w;
  sum.z += q.z * w;
  sum.w += q.w * w;
}

}  // namespace

AnimationPlayableOutput::AnimationPlayableOutput(std::string name, std::shared_ptr<Animator> target)
    : name_(std::move(name)), target_(std::move(target)) {}

AnimationPlayableOutput::~AnimationPlayableOutput() = default;

void AnimationPlayableOutput::SetTarget(std::shared_ptr<Animator> target) {
  target_ = std::move(target);
  channels_.clear();
  keys_.clear();
  // Clip nodes still hold indices into the channels just cleared. The new generation makes Sample
  // bind them again before it uses one.
  ++generation_;
}

int32_t AnimationPlayableOutput::ChannelFor(const std::string& path, CurveTarget target, const std::string& property) {
  for (size_t i = 0; i < channels_.size(); ++i) {
    const ChannelKey& k = keys_[i];
    if (channels_[i].target == target && k.path == path && k.property == property) return static_cast<int32_t>(i);
  }
  Transform* root = target_->transform();
  Transform* t = path.empty() ? root : (root ? root->Find(path) : nullptr);
  if (!t || !t->gameObject()) return -1;
  Channel c;
  c.target = target;
  c.transform = t->SharedAs<Transform>();
  switch (target) {
    case CurveTarget::Position: c.rest = t->localPosition; break;
    case CurveTarget::Rotation:
      c.rest = t->localEulerAngles;
      c.restRotation = EulerToQuaternion(c.rest);
      break;
    case CurveTarget::Scale: c.rest = t->localScale; break;
    case CurveTarget::Float: {
      c.properties = t->gameObject()->GetComponent<AnimatedProperties>();
      if (!c.properties) c.properties = t->gameObject()->AddComponent<AnimatedProperties>();
      c.slot = c.properties->Slot(property);
      c.rest.x = c.properties->GetSlot(c.slot);
      break;
    }
  }
  channels_.push_back(std::move(c));
  keys_.push_back({path, property});
  return static_cast<int32_t>(channels_.size() - 1);
}

void AnimationPlayableOutput::Bind(const AnimationClip& clip, ClipBinding& binding) {
  binding.output = this;
  binding.generation = generation_;
  binding.groups.clear();
  for (size_t i = 0; i < clip.curves.size(); ++i) {
    const CurveBinding& curve = clip.curves[i];
    const int32_t channel = ChannelFor(curve.path, curve.target, curve.property);
    if (channel < 0) continue;  // nothing at that path below this animator
    ClipBinding::Group* group = nullptr;
    for (auto& g : binding.groups) {
      if (g.channel == channel) group = &g;
    }
    if (!group) {
      binding.groups.push_back({channel, {-1, -1, -1}, {0, 0, 0}});
      group = &binding.groups.back();
    }
    group->curves[static_cast<size_t>(curve.component)] = static_cast<int32_t>(i);
  }
}

void AnimationPlayableOutput::Sample(const AnimationClip& clip, double time, ClipBinding& binding, float weight) {
  if (binding.output != this || binding.generation != generation_) Bind(clip, binding);
  const float t = clip.SampleTime(time);
  for (auto& group : binding.groups) {
    Channel& c = channels_[static_cast<size_t>(group.channel)];
    Vector3 v = c.rest;
    for (int k = 0; k < 3; ++k) {
      const int32_t curve = group.curves[static_cast<size_t>(k)];
      if (curve >= 0) {
        At(v, k) = clip.curves[static_cast<size_t>(curve)].curve.Evaluate(t, group.segments[static_cast<size_t>(k)]);
      }
    }
    if (c.stamp != stamp_) {
      c.stamp = stamp_;
      c.weight = 0;
      c.sum = {};
      c.rotation = {};
      touched_.push_back(group.channel);
    }
    if (c.target == CurveTarget::Rotation) {
      AddScaled(c.rotation, EulerToQuaternion(v), weight);
    } else {
      c.sum = c.sum + v * weight;
    }
    c.weight += weight;
  }
}

void AnimationPlayableOutput::Prefetch() const {
  PrefetchRange(channels_.data(), channels_.size() * sizeof(Channel));
  if (!touched_.empty()) __builtin_prefetch(touched_.data());
  if (!stack_.empty()) __builtin_prefetch(stack_.data());
}

void AnimationPlayableOutput::Write() {
  for (int32_t index : touched_) {
    Channel& c = channels_[static_cast<size_t>(index)];
    if (c.transform->destroyed()) continue;
    const float rest = c.weight < 1 ? 1 - c.weight : 0;
    switch (c.target) {
      case CurveTarget::Position: c.transform->localPosition = c.sum + c.rest * rest; break;
      case CurveTarget::Scale: c.transform->localScale = c.sum + c.rest * rest; break;
      case CurveTarget::Rotation: {
        Vector4 q = c.rotation;
        if (rest > 0) AddScaled(q, c.restRotation, rest);
        const float n = std::sqrt(Dot(q, q));
        if (n > 1e-12f) c.transform->localEulerAngles = QuaternionToEuler({q.x / n, q.y / n, q.z / n, q.w / n});
        break;
      }
      case CurveTarget::Float:
        if (!c.properties->destroyed()) c.properties->SetSlot(c.slot, c.sum.x + c.rest.x * rest);
        break;
    }
  }
}

void AnimationPlayableOutput::Evaluate(PlayableGraph& graph) {
  if (!target_ || target_->destroyed() || !target_->gameObject()) return;
  const PlayableGraph::Node* source = graph.Get(source_);
  if (!source) return;
  // The bones are written last: their lines load while the clips are sampled.
  for (const Channel& c : channels_) __builtin_prefetch(c.transform.get());
  ++stamp_;
  touched_.clear();
  stack_.clear();
  stack_.emplace_back(static_cast<int32_t>(source_.index_), 1.0f);
  while (!stack_.empty()) {
    auto [index, weight] = stack_.back();
    stack_.pop_back();
    PlayableGraph::Node& node = graph.nodes_[static_cast<size_t>(index)];
    if (node.kind == PlayableKind::Clip) {
      if (node.clip && !node.clip->destroyed()) Sample(*node.clip, node.time, node.binding, weight);
      continue;
    }
    for (const auto& input : node.inputs) {
      const float w = weight * input.weight;
      if (input.source >= 0 && w > 0) stack_.emplace_back(input.source, w);
    }
  }
  Write();
}

}  // namespace Engine
