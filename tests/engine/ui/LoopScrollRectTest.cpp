/*
 * Checks that a vertical list of 1000 rows stays correct while it reuses a few item objects. A
 * callback labels each shown row and records its object, and the test scrolls to the end by wheel
 * and drag. After each frame the shown range, the label and the screen place of the first row must
 * agree with the content's offset. A jump and a shrink of the list follow.
 */
#include <gtest/gtest.h>

#include <set>

#include "UITestScene.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/ui/LoopScrollRect.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"

using namespace Engine;

namespace {

// Each row is 50 high and has its Text on the row object itself, where the callback looks for it.
std::shared_ptr<ObjectTemplate> RowTemplate() {
  using V = SerializedValue;
  V rect =
      V::MakeObject({{"$type", V::String("RectTransform")}, {"sizeDelta", V::MakeArray({V::Float(0), V::Float(50)})}});
  V image = V::MakeObject({{"$type", V::String("Image")}});
  V label = V::MakeObject({{"$type", V::String("Text")}});
  return ObjectTemplate::FromFields("Row", V::MakeObject({{"components", V::MakeArray({rect, image, label})}}));
}

TEST(LoopScrollRect, AThousandRowsScrollOnAScreenfulOfItems) {
  UITest::Scene s;
  auto view = s.Add("View", 0, 0, 400, 500);
  view->AddComponent<RectMask2D>();
  auto content = s.Add("Content", 0, 0, 0, 0, view.get(), false);
  auto list = view->AddComponent<LoopVerticalScrollRect>();
  list->content = content->GetComponent<RectTransform>();
  list->movementType = ScrollRect::MovementType::Clamped;
  list->itemTemplate = RowTemplate();
  // Counts distinct objects: a reused item is inserted again without growing the set.
  std::set<GameObject*> objects;
  list->onItemShow = [&](GameObject* item, int32_t index) {
    item->GetComponent<Text>()->text = "row " + std::to_string(index);
    objects.insert(item);
  };
  list->set_totalCount(1000);
  s.player.Step(0.02f);
  EXPECT_EQ(list->shownRange(), (std::pair<int32_t, int32_t>{0, 9}));
  EXPECT_FLOAT_EQ(content->GetComponent<RectTransform>()->rect().height, 50000);

  // Scroll to the end in wheel steps and drags, checking what shows on the way.
  for (int i = 0; i < 1000 && list->shownRange().second < 999; ++i) {
    if (i % 2) {
      s.events->Scroll({200, 250}, {0, 130});
    } else {
      s.events->Drag({200, 100}, {200, 220}, 3);
    }
    s.player.Step(0.02f);
    const auto [first, last] = list->shownRange();
    const float offset = content->GetComponent<RectTransform>()->anchoredPosition.y;
    // Rounding down gives the row cut by the view's top: at offset 130 that is row 2, whose top
    // lies 30 above the view.
    ASSERT_EQ(first, static_cast<int32_t>(offset / 50)) << i;
    // At offset 130 the view ends at 630, inside row 12, so rows 2 to 12 show and the difference
    // is 10.
    ASSERT_LE(last - first, 10) << i;
    ASSERT_EQ(list->ItemAt(first)->GetComponent<Text>()->text, "row " + std::to_string(first));
    // The item for a row is placed where the row is.
    ASSERT_FLOAT_EQ(RectTransform::ScreenRect(list->ItemAt(first)).y + 50,
                    500 - (50 * static_cast<float>(first) - offset));
  }
  EXPECT_EQ(list->shownRange(), (std::pair<int32_t, int32_t>{990, 999}));
  // Never more item objects than one view's rows plus the one cut at the edges.
  EXPECT_LE(list->instantiatedCount(), 11);
  EXPECT_EQ(static_cast<int32_t>(objects.size()), list->instantiatedCount());
  EXPECT_GE(list->fillCount(), 1000);  // every row filled as it came into view

  list->RefillCells(500);
  EXPECT_EQ(list->shownRange(), (std::pair<int32_t, int32_t>{500, 509}));
  // Row 500 no longer exists, so the range has to fall back to the three rows left.
  list->set_totalCount(3);
  EXPECT_EQ(list->shownRange(), (std::pair<int32_t, int32_t>{0, 2}));
  EXPECT_LE(list->instantiatedCount(), 11);
}

}  // namespace
