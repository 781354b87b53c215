#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"

using namespace Engine;

namespace {

TEST(Dropdown, OpensChoosesAnOptionAndCloses) {
  UITest::Scene s;
  auto o = s.Add("Quality", 100, 500, 200, 40);
  auto caption = s.Add("Caption", 0, 0, 200, 40, o.get(), false)->AddComponent<Text>();
  auto d = o->AddComponent<Dropdown>();
  d->captionText = caption;
  d->AddOptions({"low", "mid", "high"});
  std::vector<int32_t> chosen;
  d->onValueChanged.AddListener([&](int32_t v) { chosen.push_back(v); });
  s.player.Step(0.02f);
  EXPECT_EQ(caption->text, "low");

  s.events->Tap({200, 520});
  ASSERT_TRUE(d->IsExpanded());
  ASSERT_EQ(d->OptionObjects().size(), 3u);
  // The rows lie below the control, one control-height each: "high" is the third.
  const Rect high = RectTransform::ScreenRect(d->OptionObjects()[2]);
  EXPECT_EQ(high, (Rect{100, 380, 200, 40}));
  s.events->Tap({200, 400});
  EXPECT_FALSE(d->IsExpanded());
  EXPECT_EQ(d->value(), 2);
  EXPECT_EQ(caption->text, "high");

  // A click beside the open list only closes it; cancel closes it too.
  s.events->Tap({200, 520});
  s.events->Tap({900, 100});
  EXPECT_FALSE(d->IsExpanded());
  s.events->Tap({200, 520});
  s.events->Key("Escape");
  EXPECT_FALSE(d->IsExpanded());
  EXPECT_EQ(chosen, (std::vector<int32_t>{2}));
  d->set_value(7);  // clamped to the last option, already chosen
  EXPECT_EQ(chosen, (std::vector<int32_t>{2}));
}

}  // namespace
