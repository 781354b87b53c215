#include <gtest/gtest.h>

#include "engine/render/FramePresenter.h"

using namespace Engine;

TEST(Letterbox, FitsTheScreenKeepingItsAspectAndMapsWindowPixelsBack) {
  struct Case {
    int screenW, screenH, windowW, windowH;
    Letterbox box;
  };
  const Case cases[] = {
      {780, 360, 780, 360, {0, 0, 780, 360}},     // the screen's own size
      {780, 360, 1170, 720, {0, 90, 1170, 540}},  // taller window: bars above and below
      {780, 360, 1560, 360, {390, 0, 780, 360}},  // wider window: bars left and right
      {1920, 1080, 641, 360, {0, 0, 640, 360}},   // the odd pixel left over
      {100, 100, 0, 50, {0, 0, 0, 0}},            // a minimised window shows nothing
  };
  for (const Case& c : cases) {
    const Letterbox box = Letterbox::Fit(c.screenW, c.screenH, c.windowW, c.windowH);
    EXPECT_EQ(std::make_tuple(box.x, box.y, box.width, box.height),
              std::make_tuple(c.box.x, c.box.y, c.box.width, c.box.height))
        << c.windowW << "x" << c.windowH;
  }
  // Window rows go down, screen y goes up; pixel centres map to pixel centres.
  const Letterbox same = Letterbox::Fit(780, 360, 780, 360);
  EXPECT_EQ(same.ToScreen(0, 0, 780, 360), (Vector2{0.5f, 359.5f}));
  EXPECT_EQ(same.ToScreen(779, 359, 780, 360), (Vector2{779.5f, 0.5f}));
  const Letterbox tall = Letterbox::Fit(780, 360, 1170, 720);
  const Vector2 p = tall.ToScreen(734.5f, 434.5f, 780, 360);  // 1.5 window pixels per screen pixel
  EXPECT_FLOAT_EQ(p.x, 490);
  EXPECT_FLOAT_EQ(p.y, 130);
  EXPECT_GT(tall.ToScreen(10, 10, 780, 360).y, 360);  // the bar above the picture
}
