#pragma once
#include <functional>
#include <string_view>

#include "core/GameLaunchResult.h"

namespace QuonCore {

// Initialises, steps and releases the framework's managers in their fixed orders.
// Main thread only.
class CoreMain {
 public:
  static void Init(const LaunchCallback& callback);
  static void Update();
  static void Release();
  static bool isRunning();

  // Diagnostic hook: called with the name of each init and release step as it runs.
  using StepListener = std::function<void(std::string_view step)>;
  static void SetStepListener(StepListener listener);
  static void TraceStep(std::string_view step);
};

}  // namespace QuonCore
