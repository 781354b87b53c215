/*
 * Checks keyframe curves from evaluation up to parsing: interpolation between keys, lookup with a
 * remembered interval, reading curves from JSON, and the mapping of play time to clip time. Curves
 * are either built directly from keys or parsed from a description into bindings, each of which
 * joins a path, a target and one component to a curve. Malformed descriptions go through the curve
 * parser and the asset build, and both must give the same reason.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/AnimationCurve.h"
#include "engine/assets/AssetSource.h"

namespace {

using Engine::AnimationClip;
using Engine::AnimationCurve;
using Engine::CurveInterpolation;
using Engine::CurveTarget;
using Engine::Keyframe;

// A key is time, value, incoming slope, outgoing slope. The span between two keys uses the
// outgoing slope of the first and the incoming slope of the second, which is why the sloped curve
// sets just those two to 10. Before the first key and after the last, the nearest key's value
// holds: linear gives 0 at both -1 and 9.
TEST(AnimationCurveTest, LinearAndHermiteInterpolationHoldOutsideTheKeys) {
  AnimationCurve linear({{0, 0}, {1, 10}, {3, 0}}, CurveInterpolation::Linear);
  AnimationCurve flat({{0, 0, 0, 0}, {1, 10, 0, 0}}, CurveInterpolation::Hermite);
  AnimationCurve sloped({{0, 0, 0, 10}, {1, 10, 10, 0}}, CurveInterpolation::Hermite);
  struct Case {
    const AnimationCurve* curve;
    float t, expected;
  } cases[] = {
      {&linear, -1, 0},   {&linear, 0.5f, 5},     {&linear, 2, 5},
      {&linear, 9, 0},    {&flat, 0.5f, 5},       {&flat, 0.25f, 1.5625f},  // 3s² - 2s³ eases in
      {&sloped, 0.5f, 5}, {&sloped, 0.25f, 2.5f},                           // slopes of 10 over the unit span: a line
  };
  for (const auto& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.t), c.expected, 1e-5) << c.t;
  // A curve without keys evaluates to 0.
  EXPECT_EQ(AnimationCurve().Evaluate(1), 0);
}

// The overload with a second argument starts its search from the interval found last. That may
// change the speed but not the result, so the values are compared exactly and not within a
// tolerance.
TEST(AnimationCurveTest, TheRememberedIntervalGivesTheValuesOfAFullSearch) {
  AnimationCurve hermite({{0, 0, 1, 1}, {0.25f, 3, 0, 0}, {0.5f, -1, 2, 2}, {1, 4, 0, -3}, {2, 0, 1, 1}},
                         CurveInterpolation::Hermite);
  AnimationCurve linear({{-1, 5}, {0, 0}, {0.1f, 1}, {0.2f, 0}, {0.3f, 1}}, CurveInterpolation::Linear);
  // One key means there is no interval at all, whatever the remembered index says.
  AnimationCurve single({{1, 7}}, CurveInterpolation::Linear);
  // Forward in small and large steps, on key times, backward, jumps, outside the keys,
  // and a remembered interval past the end (left by a longer curve).
  const std::vector<float> walks[] = {
      {0, 0.01f, 0.02f, 0.1f, 0.2f, 0.25f, 0.3f, 0.5f, 0.75f, 1, 1.5f, 2, 3},
      {2, 1.9f, 1, 0.6f, 0.5f, 0.3f, 0.1f, 0, -1, -2},
      {0.05f, 1.7f, 0.15f, -0.5f, 0.25f, 0.2500001f, 0.26f, 5, 0.26f},
  };
  for (const AnimationCurve* curve : {&hermite, &linear, &single}) {
    for (const auto& walk : walks) {
      for (uint32_t start : {0u, 2u, 1000u}) {
        // One variable serves the whole walk, so each lookup starts from what the one before left
        // behind.
        uint32_t segment = start;
        for (float t : walk) {
          EXPECT_EQ(curve->Evaluate(t, segment), curve->Evaluate(t)) << t << " from interval " << start;
        }
      }
    }
  }
}

TEST(AnimationCurveTest, ClipCurvesReadVectorsComponentsAndFloatProperties) {
  std::string error;
  auto fields = Engine::AssetSource::ParseJson(R"({"curves": [
      {"path": "Arm", "property": "localPosition", "keys": [[0, 1, 2, 3], [1, 4, 5, 6]]},
      {"path": "Arm/Hand", "property": "localEulerAngles.y", "interpolation": "Hermite",
       "keys": [[0, 0], [1, 90, 0, 0], [2, 0]]},
      {"property": "glow", "keys": [[0, 0.5]]}]})",
                                               &error);
  ASSERT_TRUE(fields) << error;
  std::vector<Engine::CurveBinding> curves;
  ASSERT_TRUE(AnimationClip::ParseCurves((*fields)["curves"], curves, &error)) << error;
  // A vector property is split into one curve per component: three for localPosition, one for the
  // single angle and one for glow.
  ASSERT_EQ(curves.size(), 5u);
  EXPECT_EQ(curves[2].component, 2);
  // Index 2 is the z component, which goes from 3 to 6 and so is 4.5 halfway.
  EXPECT_FLOAT_EQ(curves[2].curve.Evaluate(0.5f), 4.5f);
  EXPECT_EQ(curves[3].path, "Arm/Hand");
  EXPECT_EQ(curves[3].target, CurveTarget::Rotation);
  EXPECT_EQ(curves[3].component, 1);
  // The middle key's slopes were given; the ends got smooth ones from their neighbours.
  EXPECT_FLOAT_EQ(curves[3].curve.keys()[1].outTangent, 0);
  // The first key gave no slopes, so it takes the slope towards its neighbour: (90 - 0) / (1 - 0)
  // = 90.
  EXPECT_FLOAT_EQ(curves[3].curve.keys()[0].outTangent, 90);
  EXPECT_EQ(curves[4].target, CurveTarget::Float);
  EXPECT_EQ(curves[4].property, "glow");
  // An entry without a path gets an empty one.
  EXPECT_EQ(curves[4].path, "");
}

// A key holds its time plus one number per component, so localScale needs four and the two given
// are refused. Equal times are refused like falling ones. 1e300 is a valid JSON number but too
// large for a float, hence "bad value".
TEST(AnimationCurveTest, MalformedCurvesAreRefusedWithTheReason) {
  struct Case {
    const char* curves;
    const char* reason;
  } cases[] = {
      {R"({"x": 1})", "not an array"},
      {R"([{"keys": [[0, 1]]}])", "no \"property\""},
      {R"([{"property": "p", "keys": []}])", "no \"keys\""},
      {R"([{"property": "p", "keys": [[0, 1], [0, 2]]}])", "must increase"},
      {R"([{"property": "p", "keys": [[1, 1], [0.5, 2]]}])", "must increase"},
      {R"([{"property": "localScale", "keys": [[0, 1]]}])", "has 2 numbers"},
      {R"([{"property": "p", "keys": [[0, 1, 2, 3]]}])", "has 4 numbers"},  // slopes only for Hermite
      {R"([{"property": "p", "keys": [[0, "x"]]}])", "bad value"},
      {R"([{"property": "p", "keys": [["t", 1]]}])", "bad time"},
      {R"([{"property": "p", "interpolation": "Cubic", "keys": [[0, 1]]}])", "neither Linear nor Hermite"},
      {R"([{"property": "p", "keys": [[0, 1e300]]}])", "bad value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curves);
    std::string error;
    auto value = Engine::AssetSource::ParseJson(c.curves, &error);
    // The text has to be valid JSON, so that the refusal below comes from the curve parser and not
    // from the JSON one.
    ASSERT_TRUE(value) << error;
    std::vector<Engine::CurveBinding> curves;
    EXPECT_FALSE(AnimationClip::ParseCurves(*value, curves, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // A clip description with such curves is refused by the build, naming the reason.
    error.clear();
    EXPECT_FALSE(Engine::AssetSource::FromJson("a.anim", std::string(R"({"curves": )") + c.curves + "}", &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// With a length of 2, looping takes 5 to 5 - 4 = 1 and -0.5 to 1.5. Ping-pong repeats every 4
// seconds and runs backward in the second half: 3 becomes 4 - 3 = 1, and 4.5 becomes 0.5. Under
// Default the isLooping flag decides between wrapping and clamping; the Loop mode wraps even
// without it.
TEST(AnimationCurveTest, SampleTimeWrapsLoopsAndPingPongAndHoldsOthers) {
  AnimationClip clip("c");
  clip.length = 2;
  struct Case {
    Engine::WrapMode mode;
    bool loop;
    double time;
    float expected;
  } cases[] = {
      {Engine::WrapMode::Default, false, 3, 2},      {Engine::WrapMode::Default, false, -1, 0},
      {Engine::WrapMode::Default, true, 5, 1},       {Engine::WrapMode::Loop, false, -0.5, 1.5f},
      {Engine::WrapMode::PingPong, false, 3, 1},     {Engine::WrapMode::PingPong, false, 4.5, 0.5f},
      {Engine::WrapMode::ClampForever, false, 9, 2},
  };
  for (const auto& c : cases) {
    clip.wrapMode = c.mode;
    clip.isLooping = c.loop;
    EXPECT_FLOAT_EQ(clip.SampleTime(c.time), c.expected) << c.time;
  }
}

}  // namespace
