#include <gtest/gtest.h>

#include "LogCapture.h"
#include "UITestScene.h"
#include "engine/ui/Button.h"
#include "ui/NoDrawGraphic.h"
#include "ui/RaycastImage.h"
#include "ui/UIEventThrough.h"

using namespace Game::UI;

namespace {

// A 200x100 image centred at (300, 300) over a button that covers it.
struct Holed {
  UITest::Scene s;
  std::shared_ptr<Engine::GameObject> under = s.Add("Under", 0, 0, 600, 600);
  std::shared_ptr<Engine::GameObject> guide = s.Add("Guide", 200, 250, 200, 100, nullptr, false);
  std::shared_ptr<RaycastImage> image = guide->AddComponent<RaycastImage>();
  int clicks = 0;
  Holed() {
    under->AddComponent<Engine::Button>()->onClick.AddListener([this] { ++clicks; });
    image->HoleRadius = 0.1f;  // the hole: 40 x 20 around the middle
    auto rt = guide->GetComponent<Engine::RectTransform>();
    rt->pivot = {0.5f, 0.5f};  // local (0, 0) is the middle
    rt->anchoredPosition = {300, 300};
  }
  std::string Top(Engine::Vector2 p) { return s.HitNames(p).front(); }
};

TEST(RaycastImage, PointsInTheHolePassThroughToWhatIsBelow) {
  Holed h;
  EXPECT_EQ(h.Top({300, 300}), "Under");  // the middle
  EXPECT_EQ(h.Top({319, 304}), "Under");  // inside on both axes
  EXPECT_EQ(h.Top({321, 300}), "Guide");  // far enough sideways (21 / 200 is not below 0.1)
  EXPECT_EQ(h.Top({300, 311}), "Guide");  // far enough up
  h.s.events->Tap({300, 300});
  h.s.events->Tap({350, 320});
  EXPECT_EQ(h.clicks, 1);
  // A hole moved off the middle, a zero hole, and an alpha test above 1.
  h.image->RaycastMidPos = {50, 0, 0};
  EXPECT_EQ(h.Top({300, 300}), "Guide");
  EXPECT_EQ(h.Top({350, 300}), "Under");
  h.image->HoleRadius = 0;
  EXPECT_EQ(h.Top({350, 300}), "Guide");
  h.image->alphaHitTestMinimumThreshold = 1.5f;
  EXPECT_EQ(h.Top({250, 260}), "Under");
}

TEST(NoDrawGraphic, DrawsNothingButBlocksAndTakesEvents) {
  UITest::Scene s;
  auto under = s.Add("Under", 0, 0, 100, 100);
  int clicks = 0;
  under->AddComponent<Engine::Button>()->onClick.AddListener([&] { ++clicks; });
  auto cover = s.Add("Cover", 0, 0, 100, 100, nullptr, false);
  auto g = cover->AddComponent<QuonCore::UI::NoDrawGraphic>();
  EXPECT_TRUE(g->DrawnMesh().vertices.empty());
  g->SetVerticesDirty();
  EXPECT_FALSE(g->verticesDirty());
  s.events->Tap({50, 50});
  EXPECT_EQ(clicks, 0);
  // With UIEventThrough on the cover, presses, releases and clicks reach the button.
  cover->AddComponent<UIEventThrough>();
  QuonTest::LogCapture lines;
  s.events->Tap({50, 50});
  EXPECT_EQ(clicks, 2);  // once as a submit, once as a click
  EXPECT_TRUE(lines.Contains(Engine::LogType::Log, "!11111111111111111"));
  EXPECT_TRUE(lines.Contains(Engine::LogType::Log, "!222222222222222222"));
  EXPECT_TRUE(lines.Contains(Engine::LogType::Log, "!33333333333333333"));
  cover->GetComponent<UIEventThrough>()->bPointerClick = false;
  s.events->Tap({50, 50});
  EXPECT_EQ(clicks, 2);
}

TEST(UIEventThrough, TwoOverlappingPassersDoNotBounceForever) {
  UITest::Scene s;
  auto a = s.Add("A", 0, 0, 100, 100);
  auto b = s.Add("B", 0, 0, 100, 100);
  a->AddComponent<UIEventThrough>();
  b->AddComponent<UIEventThrough>();
  s.events->Tap({50, 50});  // B passes to A, which does not pass it back
  SUCCEED();
}

}  // namespace
