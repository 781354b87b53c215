#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"

// On-screen statistics for development builds: frames per second over windows of a
// little more than 2 s, the device's used memory (the system API's memory query) and
// the heap in use, in millions of bytes. The engine has no immediate-mode interface, so
// the label is built for whoever draws it (OnGUI) instead of being drawn here.
class Statistic : public Engine::Component {
 public:
  struct LabelStyle {
    int fontSize = 0;
    uint32_t color = 0;  // RGBA
  };
  struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
  };

  bool profiler = false;
  LabelStyle style;
  int32_t frameCount = 0;
  int32_t FPS = 0;
  float TimePass = 0;
  int64_t iToMemory = 0;
  int64_t iMoniMemory = 0;

  // Bytes of heap in use; unset, the process heap's.
  std::function<int64_t()> heapInUse;

  void Start() override;
  void Update() override;

  // The label's text and place for this frame.
  std::string LabelText() const;
  Rect LabelRect() const;
  void OnGUI(const std::function<void(const Rect&, const std::string&, const LabelStyle&)>& drawLabel) const;
};
