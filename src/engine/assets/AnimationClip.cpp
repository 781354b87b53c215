/*
 * Builds a clip from serialized fields and turns play time into sample time. Curves are parsed
 * first and strictly, and one bad entry refuses the whole clip, while unusable numbers in the
 * other fields are replaced or clamped. A vector property is split into three scalar curves, one
 * binding per component. SampleTime then relies on the length and wrap settings read here.
 */
#include "AnimationClip.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {
float Finite(double v, float fallback) {
  // The 1e30 limit keeps the value inside float range, where the cast is defined, with room left
  // for arithmetic.
  return std::isfinite(v) && std::fabs(v) < 1e30 ? static_cast<float>(v) : fallback;
}

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

bool ReadNumber(const SerializedValue& v, float& out) {
  if (!v.IsNumber()) return false;
  double d = v.AsFloat();
  // Same limits as Finite, but the value is refused instead of replaced, and out is left
  // untouched.
  if (!std::isfinite(d) || std::fabs(d) >= 1e30) return false;
  out = static_cast<float>(d);
  return true;
}

// "localPosition" -> (Position, -1); "localScale.y" -> (Scale, 1); other -> Float.
void ReadProperty(const std::string& property, CurveTarget& target, int& component) {
  static const std::pair<const char*, CurveTarget> kVectors[] = {{"localPosition", CurveTarget::Position},
                                                                 {"localEulerAngles", CurveTarget::Rotation},
                                                                 {"localScale", CurveTarget::Scale}};
  for (const auto& [name, t] : kVectors) {
    const std::string base(name);
    if (property == base) {
      target = t;
      component = -1;
      return;
    }
    // Exactly a dot and one letter must follow: "localScale.y" gives 'y' - 'x' = 1, while
    // "localScale.w" falls through and becomes a float property of that name.
    if (property.size() == base.size() + 2 && property.compare(0, base.size(), base) == 0 &&
        property[base.size()] == '.') {
      const char axis = property.back();
      if (axis >= 'x' && axis <= 'z') {
        target = t;
        component = axis - 'x';
        return;
      }
    }
  }
  target = CurveTarget::Float;
  component = 0;
}
}  // namespace

// On failure, out may still hold the curves read before the bad entry, so a caller should drop it,
// as FromFields does with its clip.
bool AnimationClip::ParseCurves(const SerializedValue& curves, std::vector<CurveBinding>& out, std::string* error) {
  out.clear();
  if (curves.IsNull()) return true;
  if (curves.kind() != SerializedValue::Kind::Array) return Fail(error, "\"curves\" is not an array");
  // Counts entries, not bindings: a whole-vector entry yields three.
  if (curves.items().size() > kMaxCurves) return Fail(error, "more than 4096 curves");
  for (size_t c = 0; c < curves.items().size(); ++c) {
    const SerializedValue& entry = curves.items()[c];
    const std::string where = "curve " + std::to_string(c) + ": ";
    if (entry.kind() != SerializedValue::Kind::Object) return Fail(error, where + "not an object");
    const SerializedValue& path = entry["path"];
    if (!path.IsNull() && path.kind() != SerializedValue::Kind::String) return Fail(error, where + "bad \"path\"");
    const std::string& property = entry["property"].AsString();
    if (property.empty()) return Fail(error, where + "no \"property\"");
    CurveInterpolation interpolation = CurveInterpolation::Linear;
    const SerializedValue& interp = entry["interpolation"];
    if (interp.AsString() == "Hermite") {
      interpolation = CurveInterpolation::Hermite;
    } else if (!interp.IsNull() && interp.AsString() != "Linear") {
      return Fail(error, where + "\"interpolation\" is neither Linear nor Hermite");
    }
    CurveTarget target;
    int component;
    ReadProperty(property, target, component);
    const int channels = component < 0 ? 3 : 1;
    const auto& keys = entry["keys"].items();
    if (keys.empty()) return Fail(error, where + "no \"keys\"");
    if (keys.size() > kMaxKeys) return Fail(error, where + "more than 65536 keys");
    std::vector<std::vector<Keyframe>> perChannel(static_cast<size_t>(channels));
    std::vector<bool> hasSlopes(keys.size(), false);
    for (size_t k = 0; k < keys.size(); ++k) {
      const auto& key = keys[k].items();
      const size_t plain = 1 + static_cast<size_t>(channels);
      // A vector key has four numbers too, so the channel count decides: [0, 1, 2, 3] is the point
      // (1, 2, 3) at time 0 for localPosition, but value 1 with slopes 2 and 3 for a Hermite
      // localPosition.x. On a Linear component it is an error.
      const bool slopes = channels == 1 && key.size() == 4 && interpolation == CurveInterpolation::Hermite;
      if (key.size() != plain && !slopes) {
        return Fail(error, where + "key " + std::to_string(k) + " has " + std::to_string(key.size()) + " numbers");
      }
      float t;
      if (!ReadNumber(key[0], t)) return Fail(error, where + "key " + std::to_string(k) + ": bad time");
      // Compared as floats after rounding, so two times that differ only as doubles are refused.
      // All channels share the key times, so the first one stands for them.
      if (k > 0 && !(t > perChannel[0].back().time)) {
        return Fail(error, where + "key times must increase (key " + std::to_string(k) + ")");
      }
      for (int ch = 0; ch < channels; ++ch) {
        Keyframe frame;
        frame.time = t;
        if (!ReadNumber(key[1 + static_cast<size_t>(ch)], frame.value)) {
          return Fail(error, where + "key " + std::to_string(k) + ": bad value");
        }
        if (slopes && (!ReadNumber(key[2], frame.inTangent) || !ReadNumber(key[3], frame.outTangent))) {
          return Fail(error, where + "key " + std::to_string(k) + ": bad slope");
        }
        perChannel[static_cast<size_t>(ch)].push_back(frame);
      }
      hasSlopes[k] = slopes;
    }
    for (int ch = 0; ch < channels; ++ch) {
      auto& frames = perChannel[static_cast<size_t>(ch)];
      if (interpolation == CurveInterpolation::Hermite) {
        // Smoothing runs over the whole curve, then keys that came with slopes get them back; one
        // curve may mix both kinds.
        std::vector<Keyframe> given = frames;
        AnimationCurve::SmoothTangents(frames);
        for (size_t k = 0; k < frames.size(); ++k) {
          if (hasSlopes[k]) frames[k] = given[k];
        }
      }
      CurveBinding binding;
      binding.path = path.AsString();
      binding.target = target;
      binding.property = target == CurveTarget::Float ? property : std::string();
      // "localPosition" makes three bindings with components 0, 1 and 2; "localScale.y" makes a
      // single one with 1.
      binding.component = component < 0 ? ch : component;
      binding.curve = AnimationCurve(std::move(frames), interpolation);
      out.push_back(std::move(binding));
    }
  }
  return true;
}

std::shared_ptr<AnimationClip> AnimationClip::FromFields(std::string name, const SerializedValue& fields,
                                                         std::string* error) {
  auto clip = std::make_shared<AnimationClip>(std::move(name));
  if (!ParseCurves(fields["curves"], clip->curves, error)) return nullptr;
  clip->length = std::max(0.0f, Finite(fields["length"].AsFloat(0), 0));
  clip->frameRate = Finite(fields["frameRate"].AsFloat(30), 30);
  const std::string& wrap = fields["wrapMode"].AsString();
  if (wrap == "Once") clip->wrapMode = WrapMode::Once;
  if (wrap == "Loop") clip->wrapMode = WrapMode::Loop;
  if (wrap == "PingPong") clip->wrapMode = WrapMode::PingPong;
  if (wrap == "ClampForever") clip->wrapMode = WrapMode::ClampForever;
  // Without "loop" the wrap mode decides. A stored true makes even a Once clip loop, since
  // SampleTime accepts either sign of looping.
  clip->isLooping = fields["loop"].AsBool(clip->wrapMode == WrapMode::Loop);
  for (const auto& e : fields["events"].items()) {
    AnimationEvent ev;
    ev.time = Finite(e["time"].AsFloat(0), 0);
    ev.functionName = e["functionName"].AsString();
    ev.stringParameter = e["stringParameter"].AsString();
    ev.floatParameter = Finite(e["floatParameter"].AsFloat(0), 0);
    ev.intParameter = static_cast<int32_t>(std::clamp<int64_t>(e["intParameter"].AsInt(0), INT32_MIN, INT32_MAX));
    clip->events.push_back(std::move(ev));
  }
  // Stable, so events at the same time keep their stored order.
  std::stable_sort(clip->events.begin(), clip->events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return clip;
}

float AnimationClip::SampleTime(double time) const {
  // An empty clip has just time 0; leaving here also keeps a zero length out of fmod below.
  if (!(length > 0) || !std::isfinite(time)) return 0;
  const double len = length;
  if (wrapMode == WrapMode::PingPong) {
    // Folds time with a period of twice the length. With length 2, time 3 gives 4 - 3 = 1 on the
    // way back, and time 5 gives 1 on the way up again; negative times mirror positive ones.
    double m = std::fmod(std::fabs(time), 2 * len);
    return static_cast<float>(m <= len ? m : 2 * len - m);
  }
  if (isLooping || wrapMode == WrapMode::Loop) {
    double m = std::fmod(time, len);
    // fmod keeps the sign of the time, so with length 2 a time of -0.5 becomes 1.5. A time of
    // exactly 2 reads as 0, not as the end.
    if (m < 0) m += len;
    return static_cast<float>(m);
  }
  return static_cast<float>(std::clamp(time, 0.0, len));
}

}  // namespace Engine
