#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AnimationCurve.h"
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

// A clip's timing, looping, events and curves: keyframed position, rotation (Euler
// degrees), scale and float properties of the objects below an animated root, which
// clip nodes of an animation graph sample. Main thread only.
class AnimationClip : public Asset {
 public:
  using Asset::Asset;

  // Fields: "length" (seconds), "frameRate", "wrapMode" ("Default", "Once", "Loop",
  // "PingPong", "ClampForever"), "loop" (bool), "events" (array of {"time",
  // "functionName", "stringParameter", "floatParameter", "intParameter"}), "curves"
  // (see ParseCurves). None, with the reason in `error`, when the curves are malformed.
  static std::shared_ptr<AnimationClip> FromFields(std::string name, const SerializedValue& fields,
                                                   std::string* error = nullptr);

  // "curves": an array of {"path", "property", "interpolation", "keys"}. `property` is
  // "localPosition", "localEulerAngles" or "localScale" (keys [t, x, y, z]), one of their
  // components with ".x", ".y" or ".z" (keys [t, v] or, Hermite, [t, v, in, out]), or the
  // name of a float property (keys as for a component). `interpolation` is "Linear"
  // (default) or "Hermite"; Hermite keys without slopes get smooth ones. Key times are
  // finite and strictly increasing. False, with the reason, for anything else.
  static bool ParseCurves(const SerializedValue& curves, std::vector<CurveBinding>& out, std::string* error);
  static constexpr size_t kMaxCurves = 4096;
  static constexpr size_t kMaxKeys = 65536;

  // The time at which the curves are read for a play time: wrapped for looping and
  // ping-pong clips, else held within [0, length].
  float SampleTime(double time) const;

  float length = 0;
  float frameRate = 30;
  WrapMode wrapMode = WrapMode::Default;
  bool isLooping = false;
  std::vector<AnimationEvent> events;  // sorted by time
  std::vector<CurveBinding> curves;    // in stored order

 protected:
  void ReleaseData() override {
    curves.clear();
    events.clear();
  }
};

}  // namespace Engine
