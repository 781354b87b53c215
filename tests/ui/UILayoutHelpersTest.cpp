// AutoFit, CanvasShowSize and ResetBgSize: the layout helpers of the Lua UI.
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "core/GlobalDefine.h"
#include "ui/AutoFit.h"
#include "ui/CanvasShowSize.h"
#include "ui/ResetBgSize.h"

using namespace QuonCore::UI;

namespace {

// Reads the computed rect, not sizeDelta, and leaves out its position, so the tests compare sizes
// alone.
Engine::Vector2 RectTransform(const Engine::GameObject& o) {
  const Engine::Rect r = o.GetComponent<Engine::RectTransform>()->rect();
  return {r.width, r.height};
}

TEST(AutoFit, ScalesToCoverTheParentWhenEnabled) {
  UITest::Scene s;
  auto parent = s.Add("Parent", 0, 0, 400, 300);
  auto child = s.Add("Child", 0, 0, 200, 100, parent.get());
  child->AddComponent<AutoFit>();
  // Each axis is fitted on its own: 400/200 = 2 and 300/100 = 3. The child's proportions are
  // therefore not kept, and z stays 1.
  EXPECT_EQ(child->transform()->localScale, (Engine::Vector3{2, 3, 1}));
  // An empty side leaves the scale alone.
  auto flat = s.Add("Flat", 0, 0, 0, 100, parent.get());
  flat->AddComponent<AutoFit>();
  EXPECT_EQ(flat->transform()->localScale, (Engine::Vector3{1, 1, 1}));
  // Fitted again on the next enable.
  parent->GetComponent<Engine::RectTransform>()->sizeDelta = {100, 100};
  // The new scale is 100/200 = 0.5 and 100/100 = 1. The child's unscaled 200x100 is what counts,
  // so the earlier scale of 2 and 3 does not enter the result.
  child->SetActive(false);
  child->SetActive(true);
  EXPECT_EQ(child->transform()->localScale, (Engine::Vector3{0.5f, 1, 1}));
}

TEST(CanvasShowSize, SetsTheWidthOfEveryDirectChildEachFrame) {
  UITest::Scene s;
  auto panel = s.Add("Panel", 0, 0, 400, 300);
  auto a = s.Add("A", 0, 0, 100, 50, panel.get());
  auto grand = s.Add("Grand", 0, 0, 10, 10, a.get());
  panel->AddComponent<CanvasShowSize>()->newWidth = 321;
  // The width is applied by a frame, so newWidth may be set after the component was added. Only A,
  // a direct child, changes; it keeps its own height of 50.
  s.player.Step(0.02f);
  EXPECT_EQ(RectTransform(*a), (Engine::Vector2{321, 50}));
  EXPECT_EQ(RectTransform(*grand), (Engine::Vector2{10, 10}));
}

TEST(ResetBgSize, FillsTheCanvasHeightOnNarrowScreens) {
  struct Case {
    int width, height;
    Engine::Vector2 size;
  };
  // Reference 1280x720; the background starts at 1280x720.
  const Case cases[] = {
      {1280, 960, {1280 * 960.0f / 720.0f, 960}},  // 4:3: canvas height 960 units
      {1920, 1080, {1280, 720}},                   // as wide as the reference: unchanged
      {2400, 1080, {1280, 720}},                   // wider: unchanged
  };
  for (const auto& c : cases) {
    UITest::Scene s;
    // The screen size is static state that outlives the scene, which is why the test resets it
    // after the last case. In the 4:3 case 1280 * 960 / 720 gives about 1706.67, so the background
    // grows in width as well as height and keeps its proportions.
    QuonCore::GlobalDefine::UpdateScreenSize(c.width, c.height);
    auto bg = s.Add("Bg", 0, 0, 1280, 720);
    bg->AddComponent<ResetBgSize>();
    s.player.Step(0.02f);
    const Engine::Vector2 size = RectTransform(*bg);
    EXPECT_NEAR(size.x, c.size.x, 0.01) << c.width;
    EXPECT_NEAR(size.y, c.size.y, 0.01) << c.width;
  }
  QuonCore::GlobalDefine::ResetForTests();
}

}  // namespace
