/*
 * Checks where layout components put their children, by comparing rectangles measured from the
 * group's top left corner. Table cases build a fresh scene, configure one component, call
 * SetLayout directly and read the result at once. The content-fitting case steps whole frames
 * instead, because there a fitter and a group have to work together. The expected numbers follow
 * from the group's size, the padding, the spacing and the children's preferred sizes.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/TextMeshLabel.h"

using namespace Engine;

namespace {

// Each child's rectangle (x from the group's left, y from its top, w, h).
std::vector<Rect> Placed(GameObject& group) {
  std::vector<Rect> out;
  const Rect g = RectTransform::ScreenRect(&group);
  // Goes by sibling index and leaves nobody out, so inactive children and those that ignore the
  // layout also take a place in the result.
  for (int i = 0; i < group.transform()->childCount(); ++i) {
    const Rect r = RectTransform::ScreenRect(group.transform()->GetChild(i)->gameObject());
    // Screen y grows upwards, so the distance from the top is the group's top edge minus the
    // child's. In a group from 0 to 200, a child 20 high at y 173 gives 200 - 193 = 7.
    out.push_back({r.x - g.x, (g.y + g.height) - (r.y + r.height), r.width, r.height});
  }
  return out;
}

// The sizes a child asks for through its LayoutElement; a flexW of -1 stands for no flexible
// width.
struct Child {
  float prefW, prefH, flexW;
};

TEST(LayoutGroup, RowsAndColumnsPlaceTheirChildren) {
  struct Case {
    const char* name;
    bool vertical;
    void (*configure)(HorizontalOrVerticalLayoutGroup&);
    std::vector<Child> children;
    std::vector<Rect> expected;
  };
  // The group is 400 by 200. With forced expansion, the 200 left over by two children of 100 is
  // split evenly, so each gets 200. A flexible child takes all of the rest: 50 + 250 = 300. When
  // children prefer 300 + 500 = 800 in a space of 400 and their minimum is 0, each shrinks by the
  // same half, to 150 and 250.
  const Case cases[] = {
      {"row, preferred sizes, no expansion",
       false,
       [](HorizontalOrVerticalLayoutGroup& g) {
         // Both expansions are off so that the children keep their preferred sizes. The first
         // starts at the padding (5, 7), the second at 5 + 100 + 10 = 115.
         g.childForceExpandWidth = g.childForceExpandHeight = false;
         g.spacing = 10;
         g.padding = {5, 5, 7, 7};
       },
       {{100, 20, -1}, {50, 40, -1}},
       {{5, 7, 100, 20}, {115, 7, 50, 40}}},
      {"row, force expand shares the rest",
       false,
       [](HorizontalOrVerticalLayoutGroup& g) { g.childForceExpandHeight = false; },
       {{100, 20, -1}, {100, 20, -1}},
       {{0, 0, 200, 20}, {200, 0, 200, 20}}},
      {"row, flexible child takes the rest",
       false,
       [](HorizontalOrVerticalLayoutGroup& g) { g.childForceExpandWidth = g.childForceExpandHeight = false; },
       {{100, 20, -1}, {50, 20, 1}},
       {{0, 0, 100, 20}, {100, 0, 300, 20}}},
      {"row, centred when smaller",
       false,
       [](HorizontalOrVerticalLayoutGroup& g) {
         // The free space is halved on both axes: (400 - 100) / 2 = 150 and (200 - 20) / 2 = 90.
         g.childForceExpandWidth = g.childForceExpandHeight = false;
         g.childAlignment = TextAnchor::MiddleCenter;
       },
       {{100, 20, -1}},
       {{150, 90, 100, 20}}},
      {"row, too small: shrinks toward min (0)",
       false,
       [](HorizontalOrVerticalLayoutGroup& g) { g.childForceExpandWidth = g.childForceExpandHeight = false; },
       {{300, 20, -1}, {500, 20, -1}},
       {{0, 0, 150, 20}, {150, 0, 250, 20}}},
      {"column, lower right, reversed",
       true,
       [](HorizontalOrVerticalLayoutGroup& g) {
         // The column is 20 + 40 = 60 high and ends at the bottom, so it starts at 140. Reversed,
         // the second child comes first, at 140, and the first follows at 180. Right alignment
         // gives x = 400 - 100 = 300 and 400 - 50 = 350.
         g.childForceExpandWidth = g.childForceExpandHeight = false;
         g.childAlignment = TextAnchor::LowerRight;
         g.reverseArrangement = true;
       },
       {{100, 20, -1}, {50, 40, -1}},
       {{300, 180, 100, 20}, {350, 140, 50, 40}}},
      {"column, sizes not controlled",
       true,
       [](HorizontalOrVerticalLayoutGroup& g) {
         // Without size control the preferred sizes are ignored: the children keep the 30 by 30
         // they were made with, and the second starts at 30 + 5 = 35.
         g.childControlWidth = g.childControlHeight = false;
         g.childForceExpandWidth = g.childForceExpandHeight = false;
         g.spacing = 5;
       },
       {{100, 20, -1}, {50, 40, -1}},
       {{0, 0, 30, 30}, {0, 35, 30, 30}}},
  };
  for (const auto& c : cases) {
    UITest::Scene s;
    auto group = s.Add("Group", 0, 0, 400, 200, nullptr, false);
    std::shared_ptr<HorizontalOrVerticalLayoutGroup> g;
    // Rows and columns share a base class, so one configure function type serves both.
    if (c.vertical) {
      g = group->AddComponent<VerticalLayoutGroup>();
    } else {
      g = group->AddComponent<HorizontalLayoutGroup>();
    }
    c.configure(*g);
    for (const auto& child : c.children) {
      auto o = s.Add("C", 0, 0, 30, 30, group.get(), false);
      auto e = o->AddComponent<LayoutElement>();
      e->preferredWidth = child.prefW;
      e->preferredHeight = child.prefH;
      e->flexibleWidth = child.flexW;
    }
    g->SetLayout();
    EXPECT_EQ(Placed(*group), c.expected) << c.name;
  }
}

TEST(LayoutGroup, GridFillsCellsFromItsCorner) {
  struct Case {
    const char* name;
    GridLayoutGroup::Corner corner;
    GridLayoutGroup::Axis axis;
    GridLayoutGroup::Constraint constraint;
    std::vector<Rect> expected;
  };
  // In a width of 350, three cells take 3 * 100 + 2 * 10 = 320 and a fourth does not fit, so it
  // starts the next row at 50 + 10 = 60. Starting from the lower right only reverses the filling
  // order within the 2 by 2 block; the block itself stays at the upper left of the group.
  const Case cases[] = {
      {"flexible, rows first",
       GridLayoutGroup::Corner::UpperLeft,
       GridLayoutGroup::Axis::Horizontal,
       GridLayoutGroup::Constraint::Flexible,
       {{0, 0, 100, 50}, {110, 0, 100, 50}, {220, 0, 100, 50}, {0, 60, 100, 50}}},
      {"two columns from the lower right",
       GridLayoutGroup::Corner::LowerRight,
       GridLayoutGroup::Axis::Horizontal,
       GridLayoutGroup::Constraint::FixedColumnCount,
       {{110, 60, 100, 50}, {0, 60, 100, 50}, {110, 0, 100, 50}, {0, 0, 100, 50}}},
      {"columns first, two rows",
       GridLayoutGroup::Corner::UpperLeft,
       GridLayoutGroup::Axis::Vertical,
       GridLayoutGroup::Constraint::FixedRowCount,
       {{0, 0, 100, 50}, {0, 60, 100, 50}, {110, 0, 100, 50}, {110, 60, 100, 50}}},
  };
  for (const auto& c : cases) {
    UITest::Scene s;
    auto group = s.Add("Grid", 0, 0, 350, 400, nullptr, false);
    auto g = group->AddComponent<GridLayoutGroup>();
    g->cellSize = {100, 50};
    g->spacing = {10, 10};
    g->startCorner = c.corner;
    g->startAxis = c.axis;
    g->constraint = c.constraint;
    // Set in every case, but the flexible one does not use it and puts three cells in its first
    // row.
    g->constraintCount = 2;
    // The children start at 1 by 1, so a result of 100 by 50 can only come from cellSize.
    for (int i = 0; i < 4; ++i) s.Add("C", 0, 0, 1, 1, group.get(), false);
    g->SetLayout();
    EXPECT_EQ(Placed(*group), c.expected) << c.name;
  }
}

TEST(LayoutGroup, InactiveAndIgnoringChildrenAreLeftOutAndAFitterSizesTheContent) {
  UITest::Scene s;
  auto list = s.Add("List", 0, 0, 300, 10, nullptr, false);
  auto rt = list->GetComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0, 1};
  // With the pivot on the top edge, a change of height moves the bottom edge and leaves the top
  // where it is.
  rt->pivot = {0, 1};
  auto g = list->AddComponent<VerticalLayoutGroup>();
  g->childForceExpandHeight = false;
  g->spacing = 4;
  g->padding = {0, 0, 2, 2};
  for (int i = 0; i < 3; ++i) {
    auto label = s.Add("Row", 0, 0, 1, 1, list.get(), false)->AddComponent<TextMeshLabel>();
    label->fontSize = 20;
    // At font size 20 a line is 24 high, so the last row needs 48 and the other two 24 each.
    label->set_text(i == 2 ? "two\nlines" : "row");
  }
  s.Add("Hidden", 0, 0, 1, 1, list.get(), false)->SetActive(false);
  s.Add("Free", 0, 0, 1, 1, list.get(), false)->AddComponent<LayoutElement>()->ignoreLayout = true;
  auto fitter = list->AddComponent<ContentSizeFitter>();
  fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  s.player.Step(0.02f);  // fitter and group run in the frame's LateUpdate
  s.player.Step(0.02f);
  // 24 + 4 + 24 + 4 + 48, plus padding 2 + 2.
  EXPECT_FLOAT_EQ(rt->rect().height, 108);
  const auto placed = Placed(*list);
  // Two rows and their gaps lie above it: 2 + 24 + 4 + 24 + 4 = 58. It is as wide as the list
  // because forced expansion in width was left on.
  EXPECT_EQ(placed[2], (Rect{0, 58, 300, 48}));
  // Index 4 is Free, since the inactive Hidden keeps index 3. Its top is 108 - 1 = 107 below the
  // list's.
  EXPECT_EQ(placed[4], (Rect{0, 107, 1, 1}));  // ignored: left at the bottom-left corner where it was
}

// The picture starts at 200 by 50 in a parent of 400 by 300, with a ratio of 2. Kept width gives
// 200 / 2 = 100 in height; kept height gives 50 * 2 = 100 in width. To fit inside, the parent's
// width decides: 400 by 200. To cover the parent, its height decides: 600 by 300.
TEST(AspectRatioFitter, KeepsTheRatioAgainstOneSideOrTheParent) {
  struct Case {
    AspectRatioFitter::AspectMode mode;
    Vector2 size;
  };
  const Case cases[] = {
      {AspectRatioFitter::AspectMode::WidthControlsHeight, {200, 100}},
      {AspectRatioFitter::AspectMode::HeightControlsWidth, {100, 50}},
      {AspectRatioFitter::AspectMode::FitInParent, {400, 200}},
      {AspectRatioFitter::AspectMode::EnvelopeParent, {600, 300}},
  };
  for (const auto& c : cases) {
    UITest::Scene s;
    auto parent = s.Add("Parent", 0, 0, 400, 300, nullptr, false);
    auto o = s.Add("Pic", 0, 0, 200, 50, parent.get(), false);
    auto f = o->AddComponent<AspectRatioFitter>();
    f->aspectMode = c.mode;
    f->aspectRatio = 2;
    f->SetLayout();
    const Rect r = o->GetComponent<RectTransform>()->rect();
    EXPECT_EQ((Vector2{r.width, r.height}), c.size) << static_cast<int>(c.mode);
  }
}

}  // namespace
