/*
 * Feeds pointer, scroll and key input to the event system of a small test scene and checks which
 * objects receive what, and in which order. Raycasts decide what lies under the pointer; an event
 * then goes to the hit object or to an ancestor that handles it. Recorders append "object:event"
 * to a shared log, so the expected lists fix the order across objects as well as the events
 * themselves. Logs are cleared between phases where only the later events matter.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"

using namespace Engine;
using UITest::Recorder;

namespace {

using Names = std::vector<std::string>;

// Positions are relative to the parent, so Child covers 110 to 130 on both axes. The point (115,
// 115) is thus inside Child, Front and Back, while (150, 150) misses Child. NoTarget, Hidden and
// Disabled cover all these points and would show up in the lists if they could be hit.
TEST(EventSystem, RaycastListsHitsTopmostFirstAndSkipsWhatCannotBeHit) {
  UITest::Scene s;
  auto back = s.Add("Back", 0, 0, 400, 400);
  auto front = s.Add("Front", 100, 100, 100, 100);
  auto child = s.Add("Child", 10, 10, 20, 20, front.get());
  auto noTarget = s.Add("NoTarget", 0, 0, 400, 400);
  noTarget->GetComponent<Image>()->raycastTarget = false;
  auto hidden = s.Add("Hidden", 0, 0, 400, 400);
  hidden->SetActive(false);
  auto disabled = s.Add("Disabled", 0, 0, 400, 400);
  disabled->GetComponent<Image>()->set_enabled(false);
  EXPECT_EQ(s.HitNames({115, 115}), (Names{"Child", "Front", "Back"}));
  EXPECT_EQ(s.HitNames({150, 150}), (Names{"Front", "Back"}));
  EXPECT_EQ(s.HitNames({300, 300}), (Names{"Back"}));
  EXPECT_EQ(s.HitNames({500, 500}), (Names{}));

  // A canvas group that blocks raycasts hides its subtree, unless a group below ignores it.
  auto group = front->AddComponent<CanvasGroup>();
  // The group takes Front and everything below it out of the raycast, which leaves Back alone.
  group->blocksRaycasts = false;
  EXPECT_EQ(s.HitNames({115, 115}), (Names{"Back"}));
  auto inner = child->AddComponent<CanvasGroup>();
  // Child is now judged by its own group only. Front still answers to the group that was switched
  // off, so it stays out of the list.
  inner->ignoreParentGroups = true;
  EXPECT_EQ(s.HitNames({115, 115}), (Names{"Child", "Back"}));

  // A nested canvas that overrides sorting draws above by its order.
  auto over = s.Add("Over", 0, 0, 400, 400);
  over->transform()->SetParent(s.canvas->transform());
  back->transform()->SetAsLastSibling();
  auto sorted = back->AddComponent<Canvas>();
  sorted->overrideSorting = true;
  sorted->sortingOrder = 5;
  EXPECT_EQ(s.HitNames({300, 300}), (Names{"Back", "Over"}));
}

// View covers 100 to 200 and Item 150 to 350 on both axes. The point (180, 180) lies in both,
// while (280, 280) lies in Item alone, so a hit there shows that nothing clipped it.
TEST(EventSystem, MasksClipHitsToTheirRectangle) {
  struct Case {
    const char* name;
    void (*mask)(GameObject&);
    Names inside, outside;
  };
  const Case cases[] = {
      {"mask with graphic", [](GameObject& o) { o.AddComponent<Mask>(); }, {"Item", "View"}, {}},
      {"rect mask", [](GameObject& o) { o.AddComponent<RectMask2D>(); }, {"Item", "View"}, {}},
      {"mask without graphic masks nothing",
       [](GameObject& o) {
         // Switching the image off also takes View itself out of the hits, which is why only Item
         // is expected inside.
         o.GetComponent<Image>()->set_enabled(false);
         o.AddComponent<Mask>();
       },
       {"Item"},
       {"Item"}},
      {"disabled mask", [](GameObject& o) { o.AddComponent<Mask>()->set_enabled(false); }, {"Item", "View"}, {"Item"}},
  };
  for (const auto& c : cases) {
    UITest::Scene s;
    auto view = s.Add("View", 100, 100, 100, 100);
    s.Add("Item", 50, 50, 200, 200, view.get());  // reaches beyond the view
    c.mask(*view);
    EXPECT_EQ(s.HitNames({180, 180}), c.inside) << c.name;
    EXPECT_EQ(s.HitNames({280, 280}), c.outside) << c.name;
  }
}

TEST(EventSystem, TapDeliversPressAndClickUpTheParentChain) {
  UITest::Scene s;
  Names log;
  auto panel = s.Add("Panel", 0, 0, 400, 400);
  auto button = s.Add("Ok", 100, 100, 100, 100, panel.get());
  auto label = s.Add("Label", 10, 10, 50, 20, button.get());
  int clicks = 0;
  button->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  panel->AddComponent<Recorder>(&log);
  s.events->Tap({115, 115});  // on the label, which handles nothing
  EXPECT_EQ(clicks, 1);
  // The panel is entered and left as an ancestor and may be dragged, but the press
  // went to the button.
  EXPECT_EQ(log, (Names{"Panel:enter", "Panel:init", "Panel:exit"}));

  // Released elsewhere: no click.
  s.events->PointerDown({150, 150});
  // The press was on the button and the release is on the bare panel, so the two do not share a
  // click target.
  s.events->PointerMove({350, 350});
  s.events->PointerUp({350, 350});
  EXPECT_EQ(clicks, 1);
  // A button that is not interactable swallows the click without acting.
  button->GetComponent<Button>()->interactable = false;
  s.events->Tap({150, 150});
  EXPECT_EQ(clicks, 1);
  (void)label;
}

TEST(EventSystem, EnterAndExitFollowThePointerAcrossTheHierarchy) {
  UITest::Scene s;
  Names log;
  auto a = s.Add("A", 0, 0, 400, 400);
  auto b = s.Add("B", 0, 0, 100, 100, a.get());
  auto c = s.Add("C", 200, 200, 100, 100, a.get());
  // All three record, so each event is logged by the nearest object and none has to climb to an
  // ancestor.
  for (auto* o : {a.get(), b.get(), c.get()}) o->AddComponent<Recorder>(&log);
  s.events->PointerDown({50, 50});
  s.events->PointerMove({250, 250});  // B to C: A, the shared parent, sees neither
  s.events->PointerMove({350, 50});   // C to A itself
  s.events->PointerUp({350, 50});
  // Entering runs from the child up to the parent. B was pressed and so keeps the drag, up and end
  // events after the pointer has left it, while the drop goes to A, which lies under the release
  // point. Moving from C to A logs only C's exit, because A was already entered.
  EXPECT_EQ(log, (Names{"B:enter", "A:enter", "B:down", "B:select", "B:init", "B:exit", "C:enter", "B:begin", "B:drag",
                        "C:exit", "B:drag", "B:up", "A:drop", "B:end", "A:exit"}));
}

TEST(EventSystem, DragPastTheThresholdCancelsTheClickOfAPressedChild) {
  UITest::Scene s;
  Names log;
  auto list = s.Add("List", 0, 0, 400, 400);
  auto item = s.Add("Item", 0, 0, 400, 100, list.get());
  int clicks = 0;
  item->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  list->AddComponent<Recorder>(&log);

  // The pointer travels about 7 units in all, which still counts as holding still.
  s.events->Drag({50, 50}, {55, 55}, 2);  // within the threshold: still a click
  EXPECT_EQ(clicks, 1);
  log.clear();
  // 250 units in 5 moves give 50 units each, enough for the first move to begin the drag, and each
  // move logs one drag. Item handles clicks but not drags, so the drag goes up to List.
  s.events->Drag({50, 50}, {50, 300}, 5);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(log, (Names{"List:enter", "List:init", "List:begin", "List:drag", "List:drag", "List:drag", "List:drag",
                        "List:drag", "List:drop", "List:end", "List:exit"}));
}

TEST(EventSystem, SelectionTakesKeysMovesSubmitsAndCancels) {
  UITest::Scene s;
  Names log;
  auto field = s.Add("Field", 0, 0, 100, 100);
  field->AddComponent<Recorder>(&log);
  s.Add("Empty", 200, 0, 100, 100);
  s.events->Tap({50, 50});
  EXPECT_EQ(s.events->currentSelectedGameObject(), field.get());
  log.clear();
  // The first three keys become move, submit and cancel for the selected object; F1 maps to no
  // event and leaves no entry.
  for (const char* key : {"Up", "Return", "Escape", "F1"}) s.events->Key(key);
  EXPECT_EQ(log, (Names{"Field:move", "Field:submit", "Field:cancel"}));
  log.clear();
  s.events->Tap({250, 50});  // pressing what cannot be selected deselects
  EXPECT_EQ(log, (Names{"Field:deselect"}));
  EXPECT_EQ(s.events->currentSelectedGameObject(), nullptr);
  s.events->Key("Return");  // nothing selected: nothing to submit
  EXPECT_EQ(log, (Names{"Field:deselect"}));
}

TEST(EventSystem, ScrollReachesTheNearestHandlerAbove) {
  UITest::Scene s;
  Names log;
  auto view = s.Add("View", 0, 0, 400, 400);
  s.Add("Row", 0, 0, 400, 50, view.get());
  view->AddComponent<Recorder>(&log);
  // Row is hit first but handles no scrolling, so the event climbs to View.
  s.events->Scroll({10, 10}, {0, -1});
  s.events->Scroll({600, 600}, {0, -1});  // over nothing
  EXPECT_EQ(log, (Names{"View:scroll"}));
}

TEST(EventSystem, AHandlerDestroyingItsObjectEndsThePressCleanly) {
  UITest::Scene s;
  auto button = s.Add("Ok", 0, 0, 100, 100);
  auto b = button->AddComponent<Button>();
  // The object goes away while the tap that clicked it is still being delivered, so the event
  // system has to finish the press without it.
  b->onClick.AddListener([&] { GameObject::Destroy(button.get()); });
  s.events->Tap({50, 50});
  s.player.Step(0.02f);
  // The local shared_ptr still points to the object after Destroy, so a comparison with nullptr
  // would not show that it is gone.
  EXPECT_TRUE(Object::IsNull(button));
  s.events->Tap({50, 50});  // nothing under the pointer any more
  EXPECT_FALSE(s.events->IsPointerOverGameObject());
}

}  // namespace
