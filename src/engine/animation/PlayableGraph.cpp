/*
 * Stores animation nodes in a reusable pool, advances their clocks and drives the outputs that
 * turn them into poses. A Playable is an index plus a version, which Get checks before each
 * access, so handles to freed slots fail. Links are held on both ends, and a node feeds at most
 * one other, which makes each graph a set of trees. Evaluate moves the clocks first, then prepares
 * script nodes from each output's source downwards, then lets the outputs sample. Behaviours may
 * change or destroy the graph while they run, so nodes are looked up by index again after such
 * calls. PlayableGraphSet walks the graphs once per frame and keeps holes for removed ones until
 * it can close them.
 */
#include "PlayableGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Animator.h"
#include "engine/assets/AnimationClip.h"
#include "engine/core/Prefetch.h"

namespace Engine {

// --- Playable --------------------------------------------------------------

bool Playable::IsValid() const { return graph_ && graph_->Get(*this) != nullptr; }

PlayableKind Playable::GetKind() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n ? n->kind : PlayableKind::Mixer;
}

void Playable::Destroy() {
  // The check keeps an old handle from destroying a newer node that has taken over its slot.
  if (IsValid()) graph_->DestroyNode(static_cast<int32_t>(index_));
}

int Playable::GetInputCount() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n ? static_cast<int>(n->inputs.size()) : 0;
}

void Playable::SetInputCount(int count) {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  if (!n || n->kind == PlayableKind::Clip) return;
  count = std::max(0, count);
  // Sources are unlinked before the resize, since each one records the slot it feeds. Going from 4
  // inputs to 2 disconnects 3, then 2.
  for (int i = static_cast<int>(n->inputs.size()) - 1; i >= count; --i) {
    graph_->DisconnectInput(static_cast<int32_t>(index_), i);
  }
  n->inputs.resize(static_cast<size_t>(count));
}

Playable Playable::GetInput(int index) const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  if (!n || index < 0 || index >= static_cast<int>(n->inputs.size())) return {};
  // An unconnected input has source -1, which Handle turns into an invalid handle.
  return graph_->Handle(n->inputs[static_cast<size_t>(index)].source);
}

float Playable::GetInputWeight(int index) const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  if (!n || index < 0 || index >= static_cast<int>(n->inputs.size())) return 0;
  return n->inputs[static_cast<size_t>(index)].weight;
}

void Playable::SetInputWeight(int index, float weight) {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  if (!n || index < 0 || index >= static_cast<int>(n->inputs.size())) return;
  // A NaN or infinite weight is stored as 0, as it would otherwise spread through the products of
  // weights along the tree.
  n->inputs[static_cast<size_t>(index)].weight = std::isfinite(weight) ? weight : 0;
}

Playable Playable::GetOutput() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n ? graph_->Handle(n->output) : Playable();
}

double Playable::GetTime() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n ? n->time : 0;
}

void Playable::SetTime(double time) {
  if (auto* n = graph_ ? graph_->Get(*this) : nullptr) {
    n->time = std::isfinite(time) ? time : 0;
    // Moving the time revives a done node. If the new time is at or past the duration, the next
    // evaluation of a playing node with non-negative speed clamps it and marks it done again.
    n->done = false;
  }
}

double Playable::GetSpeed() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n ? n->speed : 0;
}

void Playable::SetSpeed(double speed) {
  if (auto* n = graph_ ? graph_->Get(*this) : nullptr) n->speed = std::isfinite(speed) ? speed : 0;
}

double Playable::GetDuration() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  if (!n) return 0;
  // Without a duration the largest double is returned, so comparisons of the time with it still
  // work.
  return n->durationSet ? n->duration : std::numeric_limits<double>::max();
}

void Playable::SetDuration(double duration) {
  if (auto* n = graph_ ? graph_->Get(*this) : nullptr) {
    // Passing infinity or NaN removes the duration.
    n->durationSet = std::isfinite(duration);
    n->duration = n->durationSet ? duration : 0;
  }
}

PlayState Playable::GetPlayState() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n ? n->state : PlayState::Paused;
}

void Playable::Play() {
  // Does not clear `done`: a finished node stays at its time until SetTime or SetDone(false).
  if (auto* n = graph_ ? graph_->Get(*this) : nullptr) n->state = PlayState::Playing;
}

void Playable::Pause() {
  if (auto* n = graph_ ? graph_->Get(*this) : nullptr) n->state = PlayState::Paused;
}

bool Playable::IsDone() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n && n->done;
}

void Playable::SetDone(bool done) {
  if (auto* n = graph_ ? graph_->Get(*this) : nullptr) n->done = done;
}

std::shared_ptr<AnimationClip> Playable::GetAnimationClip() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n ? n->clip : nullptr;
}

PlayableBehaviour* Playable::GetBehaviour() const {
  auto* n = graph_ ? graph_->Get(*this) : nullptr;
  return n ? n->behaviour.get() : nullptr;
}

// --- PlayableGraph ---------------------------------------------------------

std::shared_ptr<PlayableGraph> PlayableGraph::Create(std::string name) {
  auto graph = std::make_shared<PlayableGraph>(std::move(name));
  // Without a current set the graph belongs to none, and its owner has to call Evaluate. The set
  // keeps a raw pointer, which the destructor takes out again.
  if (PlayableGraphSet* set = PlayableGraphSet::Current()) set->Add(graph.get());
  return graph;
}

PlayableGraph::PlayableGraph(std::string name) : name_(std::move(name)) {}

PlayableGraph::~PlayableGraph() {
  // Runs first, while the members still exist, because it calls OnPlayableDestroy on the
  // behaviours.
  Destroy();
  if (set_) set_->Remove(this);
}

// Example: a handle with index 3 and version 1 stops matching once slot 3 is reused as version 2.
// The returned pointer must not be kept across a call that may create nodes, since growing nodes_
// moves them.
PlayableGraph::Node* PlayableGraph::Get(const Playable& p) {
  if (destroyed_ || p.graph_ != this || p.index_ >= nodes_.size()) return nullptr;
  Node& n = nodes_[p.index_];
  return n.alive && n.version == p.version_ ? &n : nullptr;
}

const PlayableGraph::Node* PlayableGraph::Get(const Playable& p) const {
  return const_cast<PlayableGraph*>(this)->Get(p);
}

Playable PlayableGraph::Handle(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= nodes_.size() || !nodes_[static_cast<size_t>(index)].alive) return {};
  return Playable(const_cast<PlayableGraph*>(this), static_cast<uint32_t>(index),
                  nodes_[static_cast<size_t>(index)].version);
}

int32_t PlayableGraph::NewNode(PlayableKind kind) {
  int32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& n = nodes_[static_cast<size_t>(index)];
  // Read before the reset below, which would put the version back to its default and let old
  // handles match again.
  const uint32_t version = n.version + 1;
  n = Node();
  n.version = version;
  n.kind = kind;
  n.alive = true;
  ++liveCount_;
  return index;
}

Playable PlayableGraph::CreateScriptPlayable(std::shared_ptr<PlayableBehaviour> behaviour, int inputCount) {
  if (destroyed_) return {};
  int32_t index = NewNode(PlayableKind::Script);
  nodes_[static_cast<size_t>(index)].behaviour = behaviour;
  // Inputs are sized before OnPlayableCreate, so the behaviour can already connect to them there.
  nodes_[static_cast<size_t>(index)].inputs.resize(static_cast<size_t>(std::max(0, inputCount)));
  Playable handle = Handle(index);
  if (behaviour) behaviour->OnPlayableCreate(handle);
  return handle;
}

Playable PlayableGraph::CreateMixerPlayable(int inputCount) {
  if (destroyed_) return {};
  int32_t index = NewNode(PlayableKind::Mixer);
  nodes_[static_cast<size_t>(index)].inputs.resize(static_cast<size_t>(std::max(0, inputCount)));
  return Handle(index);
}

Playable PlayableGraph::CreateClipPlayable(std::shared_ptr<AnimationClip> clip) {
  if (destroyed_ || !clip) return {};
  int32_t index = NewNode(PlayableKind::Clip);
  nodes_[static_cast<size_t>(index)].clip = std::move(clip);
  return Handle(index);
}

bool PlayableGraph::Connect(Playable source, Playable destination, int input) {
  Node* s = Get(source);
  Node* d = Get(destination);
  // A source that already feeds a node has to be disconnected first; it is not moved over. An
  // occupied input is refused in the same way.
  if (!s || !d || s == d || s->output >= 0) return false;
  if (input < 0 || input >= static_cast<int>(d->inputs.size()) || d->inputs[static_cast<size_t>(input)].source >= 0) {
    return false;
  }
  // A node feeds at most one other, so a cycle would pass through the source upwards.
  for (int32_t up = static_cast<int32_t>(destination.index_); up >= 0; up = nodes_[static_cast<size_t>(up)].output) {
    // Example: with A feeding B, connecting B into A walks up from A to B, meets the source and is
    // refused. Prepare recurses along these links and would have no end in a cycle.
    if (up == static_cast<int32_t>(source.index_)) return false;
  }
  d->inputs[static_cast<size_t>(input)].source = static_cast<int32_t>(source.index_);
  s->output = static_cast<int32_t>(destination.index_);
  s->outputInput = input;
  return true;
}

void PlayableGraph::DisconnectInput(int32_t destination, int input) {
  Node& d = nodes_[static_cast<size_t>(destination)];
  if (input < 0 || input >= static_cast<int>(d.inputs.size())) return;
  int32_t source = d.inputs[static_cast<size_t>(input)].source;
  if (source < 0) return;
  // Both ends are cleared together. The input keeps its weight, so the next node connected there
  // starts with it.
  d.inputs[static_cast<size_t>(input)].source = -1;
  nodes_[static_cast<size_t>(source)].output = -1;
  nodes_[static_cast<size_t>(source)].outputInput = -1;
}

void PlayableGraph::Disconnect(Playable destination, int input) {
  if (Get(destination)) DisconnectInput(static_cast<int32_t>(destination.index_), input);
}

void PlayableGraph::DestroyNode(int32_t index) {
  Node& n = nodes_[static_cast<size_t>(index)];
  if (!n.alive) return;
  if (n.output >= 0) DisconnectInput(n.output, n.outputInput);
  // The nodes that fed this one are only detached; they stay alive until destroyed themselves.
  for (int i = 0; i < static_cast<int>(n.inputs.size()); ++i) DisconnectInput(index, i);
  std::shared_ptr<PlayableBehaviour> behaviour = std::move(n.behaviour);
  // Made while the node is still alive, as Handle gives an invalid handle for a dead one. By the
  // time the behaviour receives it, it no longer validates and serves only to tell which node
  // went.
  Playable handle = Handle(index);
  n.alive = false;
  n.clip.reset();
  n.inputs.clear();
  n.binding = {};
  --liveCount_;
  free_.push_back(index);
  // Called last, when the slot is already free: the behaviour may create nodes, which can reuse
  // this slot or move nodes_ and leave `n` dangling.
  if (behaviour) behaviour->OnPlayableDestroy(handle);
}

void PlayableGraph::Destroy() {
  if (destroyed_) return;
  // The size is read each round because OnPlayableDestroy may append nodes.
  for (size_t i = 0; i < nodes_.size(); ++i) DestroyNode(static_cast<int32_t>(i));
  destroyed_ = true;
  playing_ = false;
  outputs_.clear();
}

AnimationPlayableOutput* PlayableGraph::CreateAnimationOutput(std::string name, std::shared_ptr<Animator> target) {
  if (destroyed_) return nullptr;
  // The graph owns the output. Its address stays the same as the list grows, and the pointer
  // handed out ends with Destroy.
  outputs_.push_back(std::make_unique<AnimationPlayableOutput>(std::move(name), std::move(target)));
  return outputs_.back().get();
}

AnimationPlayableOutput* PlayableGraph::GetOutput(int index) const {
  if (index < 0 || index >= static_cast<int>(outputs_.size())) return nullptr;
  return outputs_[static_cast<size_t>(index)].get();
}

// Parents are prepared before their inputs, so weights or times that a script sets on its inputs
// count in the same frame.
void PlayableGraph::Prepare(int32_t index, const FrameData& frame) {
  // Outputs may share a source; the frame stamp makes each node prepare once. It is set before the
  // callback runs.
  if (nodes_[static_cast<size_t>(index)].preparedFrame == frame.frameId) return;
  nodes_[static_cast<size_t>(index)].preparedFrame = frame.frameId;
  if (nodes_[static_cast<size_t>(index)].kind == PlayableKind::Script) {
    // Held: the behaviour may destroy its own node, or change the graph.
    std::shared_ptr<PlayableBehaviour> behaviour = nodes_[static_cast<size_t>(index)].behaviour;
    if (behaviour) behaviour->PrepareFrame(Handle(index), frame);
    if (destroyed_) return;
  }
  // Inputs are read anew after each call: the one before may have rewired them. Clip
  // nodes have nothing to prepare.
  for (size_t i = 0; i < nodes_[static_cast<size_t>(index)].inputs.size(); ++i) {
    const int32_t source = nodes_[static_cast<size_t>(index)].inputs[i].source;
    if (source >= 0 && nodes_[static_cast<size_t>(source)].kind != PlayableKind::Clip) Prepare(source, frame);
    // The call above may have destroyed the graph or this very node.
    if (destroyed_ || !nodes_[static_cast<size_t>(index)].alive) return;
  }
}

void PlayableGraph::Evaluate(float deltaTime) {
  if (destroyed_) return;
  if (!std::isfinite(deltaTime)) deltaTime = 0;
  ++frameId_;
  for (Node& n : nodes_) {
    // Clocks advance for each live node, connected or not; paused and done nodes keep their time.
    if (!n.alive || n.state != PlayState::Playing || n.done) continue;
    n.time += n.speed * deltaTime;
    // Example: duration 2, speed 1, time 1.95 and delta 0.1 give 2.05, which is held at 2 and
    // marked done. With a negative speed the duration is not tested.
    if (n.durationSet && n.speed >= 0 && n.time >= n.duration) {
      n.time = n.duration;
      n.done = true;
    }
  }
  const FrameData frame{deltaTime, frameId_};
  // Clocks have already moved, so a time set in PrepareFrame is sampled exactly as set. The loop
  // goes by index because a behaviour may add outputs or destroy the graph.
  for (size_t o = 0; o < outputs_.size() && !destroyed_; ++o) {
    if (Get(outputs_[o]->source_)) Prepare(static_cast<int32_t>(outputs_[o]->source_.index_), frame);
  }
  // A separate pass, so that each output samples the graph after the scripts under all outputs
  // have run.
  for (size_t o = 0; o < outputs_.size() && !destroyed_; ++o) outputs_[o]->Evaluate(*this);
}

// Each depth follows pointers that the depth before has asked for, so they must be requested in
// the order 0, 1, 2, with time in between.
void PlayableGraph::Prefetch(int depth) const {
  if (destroyed_) return;
  switch (depth) {
    case 0:
      PrefetchRange(nodes_.data(), nodes_.size() * sizeof(Node));
      PrefetchRange(outputs_.data(), outputs_.size() * sizeof(outputs_[0]));
      break;
    case 1:
      for (const Node& n : nodes_) {
        if (!n.alive) continue;
        if (!n.inputs.empty()) __builtin_prefetch(n.inputs.data());
        if (n.behaviour) PrefetchRange(n.behaviour.get(), 128);
        if (!n.binding.groups.empty()) {
          PrefetchRange(n.binding.groups.data(), n.binding.groups.size() * sizeof(n.binding.groups[0]));
        }
      }
      for (const auto& o : outputs_) PrefetchRange(o.get(), sizeof(AnimationPlayableOutput));
      break;
    default:
      for (const Node& n : nodes_) {
        if (n.alive && n.behaviour) n.behaviour->Prefetch();
      }
      for (const auto& o : outputs_) o->Prefetch();
      break;
  }
}

// --- PlayableGraphSet -------------------------------------------------------

namespace {
// Not owned. Changing it affects graphs created from then on; existing ones stay in their set.
PlayableGraphSet* g_currentSet = nullptr;
}  // namespace

PlayableGraphSet* PlayableGraphSet::Current() { return g_currentSet; }
void PlayableGraphSet::SetCurrent(PlayableGraphSet* set) { g_currentSet = set; }

PlayableGraphSet::~PlayableGraphSet() {
  for (PlayableGraph* g : graphs_) {
    // Graphs may outlive the set; clearing the pointer keeps their destructors from calling Remove
    // on it.
    if (g) g->set_ = nullptr;
  }
}

void PlayableGraphSet::Add(PlayableGraph* graph) {
  graph->set_ = this;
  // The stored slot lets Remove find the graph without a search, so Compact has to update it.
  graph->setSlot_ = graphs_.size();
  graphs_.push_back(graph);
  ++live_;
}

void PlayableGraphSet::Remove(PlayableGraph* graph) {
  const size_t slot = graph->setSlot_;
  if (slot >= graphs_.size() || graphs_[slot] != graph) return;
  // Leaves a hole instead of erasing, since EvaluateFrame may be walking the list by index.
  graphs_[slot] = nullptr;
  --live_;
  Compact();
}

void PlayableGraphSet::Compact() {
  // Amortised: only once the holes outnumber the graphs left (a scene unloading drops
  // many at once), and never during a pass.
  if (walking_ > 0 || graphs_.size() - live_ <= live_) return;
  // Slides the graphs down in place and keeps their order; `next` never passes the slot being
  // read. Example: 10 slots with 4 graphs have 6 holes and are compacted, while 8 slots with 4
  // graphs are left.
  size_t next = 0;
  for (PlayableGraph* g : graphs_) {
    if (!g) continue;
    g->setSlot_ = next;
    graphs_[next++] = g;
  }
  graphs_.resize(next);
}

void PlayableGraphSet::EvaluateFrame(float deltaTime, float unscaledDeltaTime) {
  // While this is above zero Compact does nothing, so indices stay valid. A counter also copes
  // with a nested call.
  ++walking_;
  // Fixed at the start: graphs created during the pass are first evaluated in the next one.
  const size_t count = graphs_.size();
  // Each graph's data lies apart from the others': ask for it a few graphs ahead, one
  // level of pointers per step (the graph object, then its nodes and outputs, then what
  // they point to, then what the behaviours and outputs hold), so with many graphs the
  // frame does not wait on memory at each.
  constexpr size_t kAhead = 3;
  for (size_t i = 0; i < count; ++i) {
    // With kAhead 3, the graph object is requested 12 places ahead, then depths 0, 1 and 2 at 9, 6
    // and 3 places.
    if (i + 4 * kAhead < count && graphs_[i + 4 * kAhead]) {
      PrefetchRange(graphs_[i + 4 * kAhead], sizeof(PlayableGraph));
    }
    for (int depth = 0; depth < 3; ++depth) {
      const size_t at = i + static_cast<size_t>(3 - depth) * kAhead;
      if (at < count && graphs_[at]) graphs_[at]->Prefetch(depth);
    }
    // Held: a script node may drop the graph's last owner while it runs.
    std::shared_ptr<PlayableGraph> g = graphs_[i] ? graphs_[i]->weak_from_this().lock() : nullptr;
    // `g` is null for a hole and for a graph whose last owner is already gone.
    if (!g || !g->IsPlaying()) continue;
    switch (g->GetTimeUpdateMode()) {
      case DirectorUpdateMode::GameTime:
      case DirectorUpdateMode::DSPClock: g->Evaluate(deltaTime); break;
      case DirectorUpdateMode::UnscaledGameTime: g->Evaluate(unscaledDeltaTime); break;
      // Manual graphs advance only when their owner calls Evaluate.
      case DirectorUpdateMode::Manual: break;
    }
  }
  --walking_;
  // Closes the holes that graphs destroyed during the pass have left.
  Compact();
}

}  // namespace Engine
