#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AnimationPlayableOutput.h"
#include "Playable.h"

namespace Engine {

class Animator;
class PlayableGraphSet;

// How a graph's time advances: with the frame's scaled delta, its unscaled delta, or
// only through explicit Evaluate calls.
enum class DirectorUpdateMode : int32_t { DSPClock = 0, GameTime = 1, UnscaledGameTime = 2, Manual = 3 };

// An animation graph: nodes (script, mixer, clip) wired output to input, and outputs
// that write the blended pose of their source to an animator. A playing graph is
// evaluated by the current player once per frame, after the frame's Update and frame
// tasks and before LateUpdate: the times of playing nodes advance, script nodes
// reachable from an output get PrepareFrame, and every output writes its pose.
// Owned by whoever made it; destroying it (or dropping the last holder) destroys every
// node. Main thread only.
class PlayableGraph : public std::enable_shared_from_this<PlayableGraph> {
 public:
  // Joins the current player's set of graphs (none: evaluated only by Evaluate).
  static std::shared_ptr<PlayableGraph> Create(std::string name = {});
  explicit PlayableGraph(std::string name);
  ~PlayableGraph();
  PlayableGraph(const PlayableGraph&) = delete;
  PlayableGraph& operator=(const PlayableGraph&) = delete;

  const std::string& name() const { return name_; }
  bool IsValid() const { return !destroyed_; }
  void Destroy();

  DirectorUpdateMode GetTimeUpdateMode() const { return updateMode_; }
  void SetTimeUpdateMode(DirectorUpdateMode mode) { updateMode_ = mode; }
  void Play() { playing_ = !destroyed_; }
  void Stop() { playing_ = false; }
  bool IsPlaying() const { return playing_; }

  // One frame of `deltaTime` seconds, whether the graph plays or not.
  void Evaluate(float deltaTime);

  // The behaviour's OnPlayableCreate runs before this returns.
  Playable CreateScriptPlayable(std::shared_ptr<PlayableBehaviour> behaviour, int inputCount);
  Playable CreateMixerPlayable(int inputCount);
  // Invalid without a clip.
  Playable CreateClipPlayable(std::shared_ptr<AnimationClip> clip);
  // Feeds `source` into input `input` of `destination` (whose weight stays as it was).
  // False when either is invalid or of another graph, the input does not exist or is
  // taken, the source already feeds a node, or the link would make a cycle.
  bool Connect(Playable source, Playable destination, int input);
  void Disconnect(Playable destination, int input);

  // None when the graph is destroyed. The output lives as long as the graph.
  AnimationPlayableOutput* CreateAnimationOutput(std::string name, std::shared_ptr<Animator> target);
  int GetOutputCount() const { return static_cast<int>(outputs_.size()); }
  AnimationPlayableOutput* GetOutput(int index) const;
  int GetPlayableCount() const { return liveCount_; }
  int64_t frameId() const { return frameId_; }

 private:
  friend class Playable;
  friend class AnimationPlayableOutput;
  friend class PlayableGraphSet;

  struct Input {
    int32_t source = -1;
    float weight = 0;
  };
  // What every frame reads of every node comes first (the time step, Prepare's kind
  // and inputs, the output's clip): one cache line per node for most of the frame.
  struct Node {
    PlayableKind kind = PlayableKind::Mixer;
    bool alive = false;
    bool done = false;
    bool durationSet = false;
    PlayState state = PlayState::Playing;
    double time = 0;
    double speed = 1;
    double duration = 0;
    int64_t preparedFrame = -1;
    std::vector<Input> inputs;
    std::shared_ptr<AnimationClip> clip;
    uint32_t version = 0;
    int32_t output = -1;  // the node fed
    int32_t outputInput = -1;
    std::shared_ptr<PlayableBehaviour> behaviour;
    AnimationPlayableOutput::ClipBinding binding;  // clip nodes: curves resolved against an output
  };

  Node* Get(const Playable& p);
  const Node* Get(const Playable& p) const;
  Playable Handle(int32_t index) const;
  int32_t NewNode(PlayableKind kind);
  void DestroyNode(int32_t index);
  void DisconnectInput(int32_t destination, int input);
  void Prepare(int32_t index, const FrameData& frame);
  // Asks the memory for what Evaluate will read, a few graphs ahead of it, one level
  // of pointers per `depth` (0: the nodes and outputs, once this object is cached; 1:
  // what they point to; 2: what the behaviours and outputs hold).
  void Prefetch(int depth) const;

  std::string name_;
  std::vector<Node> nodes_;
  std::vector<int32_t> free_;
  std::vector<std::unique_ptr<AnimationPlayableOutput>> outputs_;
  PlayableGraphSet* set_ = nullptr;
  size_t setSlot_ = 0;
  DirectorUpdateMode updateMode_ = DirectorUpdateMode::GameTime;
  int64_t frameId_ = 0;
  int liveCount_ = 0;
  bool playing_ = false;
  bool destroyed_ = false;
};

// The graphs of one player, evaluated by its frame loop.
class PlayableGraphSet {
 public:
  PlayableGraphSet() = default;
  ~PlayableGraphSet();
  PlayableGraphSet(const PlayableGraphSet&) = delete;
  PlayableGraphSet& operator=(const PlayableGraphSet&) = delete;

  // The set of the current player, which PlayableGraph::Create joins graphs to; set by
  // the player as it becomes current.
  static PlayableGraphSet* Current();
  static void SetCurrent(PlayableGraphSet* set);

  // Evaluates each playing graph with the delta its update mode takes (Manual: none).
  // Graphs made during the pass wait for the next frame.
  void EvaluateFrame(float deltaTime, float unscaledDeltaTime);
  size_t size() const { return live_; }

 private:
  friend class PlayableGraph;
  void Add(PlayableGraph* graph);
  void Remove(PlayableGraph* graph);
  void Compact();
  std::vector<PlayableGraph*> graphs_;
  size_t live_ = 0;
  int walking_ = 0;
};

}  // namespace Engine
