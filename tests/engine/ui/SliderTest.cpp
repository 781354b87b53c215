/*
 * Checks that a slider keeps its value inside its range and reports changes to listeners, whether
 * they come from setting the value or from narrowing the range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/Slider.h"

using namespace Engine;

namespace {

TEST(Slider, ValueIsClampedAndChangesAreReported) {
  Player player{PlayerConfig{}};
  auto slider = GameObject::Create("Bar")->AddComponent<Slider>();
  std::vector<float> seen;
  slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });

  struct Case {
    float set;
    float expect;
  };
  // The cases share one slider, so order matters: NAN comes while the value is already 0, and the
  // final 1 repeats the result of INFINITY, so neither is reported.
  const Case cases[] = {{0.5f, 0.5f}, {2, 1}, {-3, 0}, {NAN, 0}, {INFINITY, 1}, {1, 1}};
  for (const auto& c : cases) {
    slider->set_value(c.set);
    EXPECT_EQ(slider->value(), c.expect) << c.set;
  }
  // Only real changes reach the listeners: 0.5, 1, 0, 1.
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1, 0, 1}));

  // Narrowing the range drags the value along.
  slider->set_maxValue(0.25f);
  EXPECT_EQ(slider->value(), 0.25f);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 1);
  slider->SetValueWithoutNotify(0.1f);
  // Four reports from the cases and one from the drop from 1 to 0.25; the silent set adds none.
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(slider->value(), 0.1f);
}

}  // namespace
