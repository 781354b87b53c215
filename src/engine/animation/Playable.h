#pragma once
#include <cstdint>
#include <memory>

namespace Engine {

class AnimationClip;
class PlayableGraph;
class PlayableBehaviour;

enum class PlayState : int32_t { Paused = 0, Playing = 1 };
enum class PlayableKind : uint8_t { Script = 0, Mixer = 1, Clip = 2 };

// A node of an animation graph, by handle: a script node hosting a PlayableBehaviour, a
// mixer whose inputs are blended by their weights, or a clip node sampling one clip at
// its own time. A handle of a destroyed node (or of a destroyed graph) is invalid, and
// every operation on it does nothing and reads as zero. Handles must not outlive the
// graph object itself. Main thread only.
class Playable {
 public:
  Playable() = default;

  bool IsValid() const;
  PlayableGraph* GetGraph() const { return graph_; }
  PlayableKind GetKind() const;
  // Disconnects it from its output and inputs and frees it.
  void Destroy();

  int GetInputCount() const;
  // Shrinking disconnects the inputs past the new count.
  void SetInputCount(int count);
  Playable GetInput(int index) const;
  float GetInputWeight(int index) const;
  void SetInputWeight(int index, float weight);
  // The node this one feeds, or an invalid handle.
  Playable GetOutput() const;

  // Local time in seconds; it advances by speed × delta each frame while the node
  // plays and is not done.
  double GetTime() const;
  void SetTime(double time);
  double GetSpeed() const;
  void SetSpeed(double speed);
  // When set, reaching the duration marks the node done (its time then holds there).
  double GetDuration() const;
  void SetDuration(double duration);
  PlayState GetPlayState() const;
  void Play();
  void Pause();
  // A done node keeps its time: it shows the pose at that time.
  bool IsDone() const;
  void SetDone(bool done);

  // The clip of a clip node; none otherwise.
  std::shared_ptr<AnimationClip> GetAnimationClip() const;
  // The behaviour of a script node; none otherwise.
  PlayableBehaviour* GetBehaviour() const;

  friend bool operator==(const Playable&, const Playable&) = default;

 private:
  friend class PlayableGraph;
  friend class AnimationPlayableOutput;
  Playable(PlayableGraph* graph, uint32_t index, uint32_t version) : graph_(graph), index_(index), version_(version) {}
  PlayableGraph* graph_ = nullptr;
  uint32_t index_ = 0;
  uint32_t version_ = 0;
};

struct FrameData {
  float deltaTime = 0;  // seconds of this graph's time since the last frame
  int64_t frameId = 0;  // counts the graph's evaluated frames
};

// The logic of a script node. The graph calls OnPlayableCreate when the node is made,
// PrepareFrame once per frame before the graph is evaluated (while the node is
// connected to an output), and OnPlayableDestroy when the node or the graph goes.
class PlayableBehaviour {
 public:
  virtual ~PlayableBehaviour() = default;
  virtual void OnPlayableCreate(Playable playable) { (void)playable; }
  virtual void OnPlayableDestroy(Playable playable) { (void)playable; }
  virtual void PrepareFrame(Playable playable, const FrameData& info) {
    (void)playable;
    (void)info;
  }
  // Called a few graphs before PrepareFrame when many graphs are evaluated in a row:
  // a hint to start loading the data PrepareFrame will read. Changes nothing.
  virtual void Prefetch() const {}
};

}  // namespace Engine
