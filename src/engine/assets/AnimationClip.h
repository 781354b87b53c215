#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Asset.h"
#include "SerializedValue.h"

namespace Engine {

// What a clip does past its end.
enum class WrapMode : int32_t { Default = 0, Once = 1, Loop = 2, PingPong = 3, ClampForever = 4 };

struct AnimationEvent {
  float time = 0;
  std::string functionName;
  std::string stringParameter;
  float floatParameter = 0;
  int32_t intParameter = 0;
};

// A clip's timing, looping and events; its curves are kept as stored (the headless
// engine samples nothing). Main thread only.
class AnimationClip : public Asset {
 public:
  using Asset::Asset;

  // Fields: "length" (seconds), "frameRate", "wrapMode" ("Default", "Once", "Loop",
  // "PingPong", "ClampForever"), "loop" (bool), "events" (array of {"time",
  // "functionName", "stringParameter", "floatParameter", "intParameter"}), "curves".
  static std::shared_ptr<AnimationClip> FromFields(std::string name, const SerializedValue& fields);

  float length = 0;
  float frameRate = 30;
  WrapMode wrapMode = WrapMode::Default;
  bool isLooping = false;
  std::vector<AnimationEvent> events;  // sorted by time
  SerializedValue curves;
};

}  // namespace Engine
