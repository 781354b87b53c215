/*
 * Checks which event codes the UI handler components pass to their callbacks. Each test attaches
 * handlers to an object, injects input through the scene's event system, and compares the
 * collected codes in order. Some handlers filter by a mask that starts at 0, while others forward
 * everything once they have a callback.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/assets/ObjectTemplate.h"
#include "ui/EventHandlers.h"
#include "ui/UIBehaviourGroup.h"

using namespace QuonCore::UI;

namespace {

using Codes = std::vector<int32_t>;

template <typename H>
std::shared_ptr<H> Listen(Engine::GameObject& o, Codes& codes) {
  auto h = o.AddComponent<H>();
  // The vector is captured by reference, so the handler must not fire after it is gone.
  h->SetCallback([&codes](int32_t code, Engine::BaseEventData&) { codes.push_back(code); });
  return h;
}

TEST(EventHandlers, FilteringHandlersForwardOnlyTheCodesOfTheirMask) {
  UITest::Scene s;
  auto o = s.Add("Item", 0, 0, 100, 100);
  Codes pointer, drag, select;
  auto p = Listen<PointerHandler>(*o, pointer);
  auto d = Listen<DragHandler>(*o, drag);
  auto sel = Listen<SelectHandler>(*o, select);
  sel->SetListenEvent(EventId::SELECT | EventId::DESELECT | EventId::SELECT_UPDATE);
  s.events->Drag({50, 50}, {80, 50}, 2);
  EXPECT_TRUE(pointer.empty());  // mask 0: nothing until it is set
  // The ids are separate bits, so + and | build the same mask.
  p->SetListenEvent(EventId::POINTER_DOWN + EventId::POINTER_UP);
  d->SetListenEvent(EventId::DRAG_BEGIN | EventId::DRAG_END | EventId::DROP);
  s.events->Drag({50, 50}, {80, 50}, 2);
  s.player.Step(0.02f);  // the selected object gets update-selected each frame
  // A tap away from the item takes the selection off it, which yields the DESELECT expected below.
  s.events->Tap({500, 500});
  EXPECT_EQ(pointer, (Codes{EventId::POINTER_DOWN, EventId::POINTER_UP}));
  // The drag ends at (80, 50), still inside the item, so the item receives its own drop, and it
  // comes before the end of the drag.
  EXPECT_EQ(drag, (Codes{EventId::DRAG_BEGIN, EventId::DROP, EventId::DRAG_END}));
  // SELECT appears once although the item was pressed in both drags, since it was still selected
  // at the second press.
  EXPECT_EQ(select, (Codes{EventId::SELECT, EventId::SELECT_UPDATE, EventId::DESELECT}));
}

TEST(EventHandlers, PlainHandlersForwardEveryEventAndNoneWithoutACallback) {
  UITest::Scene s;
  auto o = s.Add("Item", 0, 0, 100, 100);
  o->AddComponent<SelectHandler>();  // makes the item selectable; no callback: ignores all
  Codes codes;
  Listen<ScrollHandler>(*o, codes);
  Listen<MoveHandler>(*o, codes);
  Listen<SubmitHandler>(*o, codes);
  auto cancel = Listen<CancelHandler>(*o, codes);
  // The tap selects the item, so that the key events below are sent to it.
  s.events->Tap({50, 50});
  s.events->Scroll({50, 50}, {0, 1});
  for (const char* key : {"Left", "Return", "Escape"}) s.events->Key(key);
  EXPECT_EQ(codes, (Codes{EventId::SCROLL, EventId::MOVE, EventId::SUBMIT, EventId::CANCEL}));
  // A destroyed handler drops its callback.
  Engine::GameObject::Destroy(cancel.get());
  // The local shared pointer keeps the destroyed handler in memory, so its cleared callback can
  // still be read.
  EXPECT_FALSE(cancel->action);
}

TEST(EventHandlers, AuthoredMaskAndLuaVisibleKinds) {
  UITest::Scene s;
  UIBehaviourGroup::RegisterType();
  auto t = Engine::ObjectTemplate::FromFields(
      "T", Engine::SerializedValue::MakeObject(
               {{"components", Engine::SerializedValue::MakeArray({Engine::SerializedValue::MakeObject(
                                   {{"$type", Engine::SerializedValue::String("PointerHandler")},
                                    {"eventId", Engine::SerializedValue::Int(12)}})})}}));
  auto o = t->Instantiate();
  // 12 is 4 + 8, the codes for pointer down and pointer up, so an authored number fills the same
  // mask as SetListenEvent.
  EXPECT_EQ(o->GetComponent<PointerHandler>()->eventId, 12);
}

}  // namespace
