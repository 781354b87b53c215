/*
 * Drives a vertical scroll view with simulated drags, wheel steps and taps, and reads the result
 * from the content's anchored position. Each test builds its own View, in which 1000 of content
 * behind a 200 window leaves 800 to scroll. Position 0 is the top and 800 the bottom, while the
 * normalized position runs the other way, from 1 to 0, and a linked scrollbar takes the same
 * value.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"

using namespace Engine;

namespace {

// A 200x200 view at (100, 100) over 200x1000 of content anchored at its top.
struct View {
  // The members below are built in this order from the ones above them, so the scene has to come
  // first.
  UITest::Scene s;
  std::shared_ptr<GameObject> view = s.Add("View", 100, 100, 200, 200);
  std::shared_ptr<GameObject> content = s.Add("Content", 0, 0, 200, 1000, view.get());
  std::shared_ptr<RectTransform> crt = content->GetComponent<RectTransform>();
  std::shared_ptr<ScrollRect> scroll = view->AddComponent<ScrollRect>();
  View() {
    view->AddComponent<RectMask2D>();
    // With anchor and pivot both at the top left, the anchored y is 0 at the top and grows as the
    // content moves up.
    crt->anchorMin = crt->anchorMax = {0, 1};
    crt->pivot = {0, 1};
    scroll->content = crt;
    scroll->horizontal = false;
    scroll->movementType = ScrollRect::MovementType::Clamped;
  }
};

TEST(ScrollRect, DragAndScrollMoveTheContentWithinItsBounds) {
  View v;
  std::vector<float> seen;
  v.scroll->onValueChanged.AddListener([&](Vector2 n) { seen.push_back(n.y); });
  EXPECT_FLOAT_EQ(v.scroll->verticalNormalizedPosition(), 1);  // at the top
  v.s.events->Drag({200, 150}, {260, 250}, 4);                 // up by 100; sideways is locked
  EXPECT_EQ(v.crt->anchoredPosition, (Vector2{0, 100}));
  // 1 - 100 / 800 = 0.875.
  EXPECT_FLOAT_EQ(v.scroll->verticalNormalizedPosition(), 0.875f);
  // The drag asks for 100 - 150 = -50, which is held at 0.
  v.s.events->Drag({200, 250}, {200, 100}, 3);  // down past the top: clamped
  EXPECT_EQ(v.crt->anchoredPosition, (Vector2{0, 0}));
  v.s.events->Scroll({200, 200}, {0, 5000});  // far past the bottom
  EXPECT_EQ(v.crt->anchoredPosition, (Vector2{0, 800}));
  EXPECT_FLOAT_EQ(v.scroll->verticalNormalizedPosition(), 0);
  v.scroll->set_verticalNormalizedPosition(0.5f);
  EXPECT_EQ(v.crt->anchoredPosition, (Vector2{0, 400}));
  ASSERT_FALSE(seen.empty());
  EXPECT_FLOAT_EQ(seen.back(), 0.5f);
  v.s.events->Scroll({50, 50}, {0, 100});  // outside the view: nothing
  EXPECT_EQ(v.crt->anchoredPosition, (Vector2{0, 400}));
}

TEST(ScrollRect, ElasticContentComesBackAfterRelease) {
  View v;
  v.scroll->movementType = ScrollRect::MovementType::Elastic;
  v.s.events->Drag({200, 250}, {200, 150}, 4);  // pulled down past the top
  EXPECT_LT(v.crt->anchoredPosition.y, 0);
  EXPECT_GT(v.crt->anchoredPosition.y, -100);  // less than the pointer moved
  // 60 frames of 0.02 give the content 1.2 seconds to settle.
  for (int i = 0; i < 60; ++i) v.s.player.Step(0.02f);
  EXPECT_NEAR(v.crt->anchoredPosition.y, 0, 0.01);
}

TEST(ScrollRect, AScrollbarFollowsAndMovesTheContent) {
  View v;
  auto barObject = v.s.Add("Bar", 300, 100, 20, 200);
  auto handle = v.s.Add("Handle", 0, 0, 0, 0, barObject.get());
  auto bar = barObject->AddComponent<Scrollbar>();
  bar->direction = Scrollbar::Direction::BottomToTop;
  bar->handleRect = handle->GetComponent<RectTransform>();
  v.scroll->verticalScrollbar = bar;
  v.s.player.Step(0.02f);
  // The handle's size is the visible share, 200 / 1000.
  EXPECT_FLOAT_EQ(bar->size(), 0.2f);
  EXPECT_FLOAT_EQ(bar->value(), 1);
  v.s.events->Scroll({200, 200}, {0, 400});
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);
  // Pressing the bar's bottom end takes the content to its bottom.
  v.s.events->Tap({310, 101});
  // The press lands 1 above the bar's lower edge, yet the value has to be exactly 0.
  EXPECT_FLOAT_EQ(bar->value(), 0);
  EXPECT_EQ(v.crt->anchoredPosition, (Vector2{0, 800}));
}

}  // namespace
