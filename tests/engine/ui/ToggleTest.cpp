/*
 * Checks toggles in a group through taps, keys and direct calls. Tabs lays out three toggles side
 * by side, ties them to one group and has each write its index with + or - to a shared log, so the
 * log shows both who changed and in what order.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/ui/Toggle.h"

using namespace Engine;

namespace {

struct Tabs {
  std::vector<std::string> log;  // outlives the scene, whose teardown may still report
  UITest::Scene s;
  std::shared_ptr<ToggleGroup> group = s.canvas->AddComponent<ToggleGroup>();
  std::vector<std::shared_ptr<Toggle>> toggles;
  Tabs() {
    for (int i = 0; i < 3; ++i) {
      auto o = s.Add("Tab" + std::to_string(i), 100.0f * static_cast<float>(i), 0, 100, 50);
      auto check = s.Add("Check", 0, 0, 10, 10, o.get());
      auto t = o->AddComponent<Toggle>();
      t->graphic = check;
      t->set_group(group.get());
      // Captures this, so a Tabs object has to stay where it was built.
      t->onValueChanged.AddListener([this, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); });
      toggles.push_back(t);
    }
  }
  // Aims at the middle of tab i: for 2 that is (250, 25).
  void Tap(int i) { s.events->Tap({100.0f * static_cast<float>(i) + 50, 25}); }
};

TEST(Toggle, AGroupKeepsAtMostOneOnAndTellsBoth) {
  Tabs t;
  t.Tap(0);
  t.Tap(2);
  // The toggle going off reports before the one going on.
  EXPECT_EQ(t.log, (std::vector<std::string>{"0+", "0-", "2+"}));
  EXPECT_EQ(t.group->ActiveToggles(), (std::vector<Toggle*>{t.toggles[2].get()}));
  EXPECT_FALSE(t.toggles[0]->graphic.lock()->activeSelf());
  EXPECT_TRUE(t.toggles[2]->graphic.lock()->activeSelf());
  // Without allowSwitchOff the one that is on stays on.
  t.Tap(2);
  EXPECT_TRUE(t.toggles[2]->isOn());
  t.group->allowSwitchOff = true;
  t.Tap(2);
  EXPECT_FALSE(t.group->AnyTogglesOn());
  // A toggle that is not interactable does not flip; one outside the group flips freely.
  t.toggles[1]->interactable = false;
  t.Tap(1);
  EXPECT_FALSE(t.toggles[1]->isOn());
  t.toggles[0]->set_group(nullptr);
  t.toggles[0]->set_isOn(true);
  t.toggles[2]->set_isOn(true);
  EXPECT_TRUE(t.toggles[0]->isOn());
  // Toggles 1 and 2 remain; not being interactable does not take toggle 1 out.
  EXPECT_EQ(t.group->toggleCount(), 2u);
}

TEST(Toggle, SubmitFlipsTheSelectedToggleAndDisabledTogglesLeaveTheGroup) {
  Tabs t;
  t.toggles[1]->Select();
  t.s.events->Key("Return");
  EXPECT_TRUE(t.toggles[1]->isOn());
  t.toggles[1]->gameObject()->SetActive(false);
  EXPECT_FALSE(t.group->AnyTogglesOn());
  t.toggles[0]->SetIsOnWithoutNotify(true);
  // Neither leaving the group nor the silent set wrote to the log.
  EXPECT_EQ(t.log, (std::vector<std::string>{"1+"}));
}

}  // namespace
