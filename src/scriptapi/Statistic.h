#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/GUI.h"

// On-screen statistics for development builds: frames per second over windows of a
// little more than 2 s, the device's used memory (the system API's memory query) and
// the heap in use, in millions of bytes, shown as one immediate-mode label.
class Statistic : public Engine::Component {
 public:
  bool profiler = false;
  Engine::GUIStyle style;
  int32_t frameCount = 0;
  int32_t FPS = 0;
  float TimePass = 0;
  int64_t iToMemory = 0;
  int64_t iMoniMemory = 0;

  // Bytes of heap in use; unset, the process heap's.
  std::function<int64_t()> heapInUse;

  void Start() override;
  void Update() override;

  // Makes "Statistic" known to object templates (a development build's scene carries
  // it). Idempotent.
  static void RegisterType();

  // The label's text and place (from the screen's top left) for this frame.
  std::string LabelText() const;
  Engine::Rect LabelRect() const;

 protected:
  void OnGUI() override;
};
