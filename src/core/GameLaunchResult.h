#pragma once
#include <cstdint>
#include <functional>

namespace QuonCore {

// Outcome of a start-up step.
enum class GameLaunchResult : int32_t {
  None = 0,
  Completed = 1,
  PersistPathError = 2,
  BaseBundleNotExist = 3,
  BaseBundleLoadFail = 4,
  InfoBundleNotExist = 5,
  InfoBundleLoadFail = 6,
  ScriptLoadFail = 7,
  ResourceInfoLoadFail = 8,
  BuildJsonNotFound = 9,
  BuildJsonParseError = 10,
  UpdateJsonParseError = 11,
  WebInitFail = 12,
};

const char* GameLaunchResultName(GameLaunchResult result);

// Receives the results of the steps that report; Completed at most once.
using LaunchCallback = std::function<void(GameLaunchResult)>;

}  // namespace QuonCore
