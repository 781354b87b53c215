#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

class EventSystem;

// A script of timed input events, one per line:
//   WHEN ACTION ARGS...        # comment
// WHEN is a frame number ("30", the frame counter of the player) or a time in seconds
// of game time ("1.5s"). ACTIONS (coordinates in screen pixels, origin bottom left;
// ID is an optional pointer id, default 0):
//   tap X Y [ID]   down X Y [ID]   move X Y [ID]   up X Y [ID]
//   drag X1 Y1 X2 Y2 FRAMES [ID]    press at X1 Y1, move over FRAMES frames, release at
//                                   X2 Y2 on the frame after
//   scroll X Y DX DY                key NAME           text "TEXT" (or the rest of the line)
//   app EVENT        what the phone's system would report: background, foreground
//                    [SECONDS away], terminate, memory-warning, network-change
//   capture PATH.png what the host draws at the end of that frame, written to PATH
//                    (quoted when it holds blanks)
//   wait "TEXT"      (no WHEN) the actions after it wait until a line containing TEXT
//                    has been logged; their WHENs then count from that frame and time
// Quoted text takes \" \\ \n \t escapes. Blank lines and lines starting with # are skipped.
struct InputAction {
  enum class Kind : int32_t { Down, Move, Up, Tap, Scroll, Key, Text, Wait, App, Capture };
  Kind kind = Kind::Tap;
  bool atTime = false;
  int64_t frame = 0;        // when !atTime
  double time = 0;          // when atTime
  int32_t delayFrames = 0;  // frames after WHEN (the later steps of a drag)
  Vector2 position, delta;
  int32_t pointerId = 0;
  std::string text;     // key name, typed text, the awaited log text, the app event or the capture's path
  double seconds = -1;  // app foreground: the time away; -1 when the host measures it
  bool shift = false;   // key: with Shift held
  int32_t line = 0;
  int32_t segment = 0;  // the number of waits before it
};

class InputScript {
 public:
  // None with "line N: reason" in `error` for a malformed line.
  static std::optional<InputScript> Parse(std::string_view text, std::string* error = nullptr);
  std::vector<InputAction> actions;
};

// Plays an input script into the event system (made when missing), each action on the
// frame it falls due, in file order, and live input (a desktop window's mouse and keys)
// on the frame after it arrived. Add it after the game's own components so the events of
// a frame follow that frame's game update. Main thread only.
class InputScriptPlayer : public Component {
 public:
  ~InputScriptPlayer() override;
  void SetScript(InputScript script);
  // The host (the program around the engine) sees each action before the event system
  // and takes it by returning true; app events go nowhere else.
  void SetHostHandler(std::function<bool(const InputAction&)> handler) { host_ = std::move(handler); }
  // Plays `action` on the next update, after the script's actions due then; its WHEN is
  // not read. Waits are ignored.
  void Enqueue(InputAction action) { live_.push_back(std::move(action)); }
  // The script has been played to its end (live input does not count).
  bool finished() const { return next_ >= armed_.size(); }
  size_t played() const { return played_; }
  // The text of the wait the script stands at, "" when it stands at none.
  std::string pendingWait() const;

 protected:
  void Update() override;

 private:
  void Unsubscribe();
  void Arm(size_t passed, int64_t frame, double now);
  void Play(EventSystem& system, const InputAction& action);
  InputScript script_;
  std::function<bool(const InputAction&)> host_;
  std::vector<InputAction> live_;
  std::vector<int64_t> armed_;  // the frame an action is due once its WHEN passed; -1 before
  // Actions of passed segments whose WHEN has not passed, by the frame or time it falls
  // at (earliest first); eligible_ is the first action not yet queued.
  template <class T>
  using ByWhen = std::priority_queue<std::pair<T, size_t>, std::vector<std::pair<T, size_t>>, std::greater<>>;
  ByWhen<int64_t> byFrame_;
  ByWhen<double> byTime_;
  size_t eligible_ = 0;
  // Log lines arrive on any thread; the waits they satisfy are read on the main thread.
  struct Waits;
  std::shared_ptr<Waits> waits_;
  int subscription_ = 0;
  // The frame and time each segment counts from.
  std::vector<std::pair<int64_t, double>> bases_{{0, 0.0}};
  size_t next_ = 0;
  size_t played_ = 0;
};

}  // namespace Engine
