/*
 * Checks when a button accepts a press and how its listener list behaves while listeners run. A
 * shared scene puts a button on an object under a parent and counts its clicks; each test presses
 * the button in code and compares the returned flag with the listeners that ran.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/Button.h"

using namespace Engine;

namespace {

// The listener captures this, so an instance has to stay where it was built; a copy's button would
// still count into the first one.
struct Clickable {
  Player player{PlayerConfig{}};
  std::shared_ptr<GameObject> parent = GameObject::Create("Panel");
  std::shared_ptr<GameObject> object = GameObject::Create("Ok");
  std::shared_ptr<Button> button = object->AddComponent<Button>();
  int clicks = 0;
  Clickable() {
    object->transform()->SetParent(parent->transform());
    button->onClick.AddListener([this] { ++clicks; });
  }
};

TEST(Button, PressRunsListenersOnlyWhenClickable) {
  struct Case {
    const char* name;
    void (*setup)(Clickable&);
    bool runs;
  };
  const Case cases[] = {
      {"clickable", [](Clickable&) {}, true},
      {"not interactable", [](Clickable& t) { t.button->interactable = false; }, false},
      {"disabled", [](Clickable& t) { t.button->set_enabled(false); }, false},
      {"object inactive", [](Clickable& t) { t.object->SetActive(false); }, false},
      {"parent inactive", [](Clickable& t) { t.parent->SetActive(false); }, false},
      {"destroyed", [](Clickable& t) { GameObject::Destroy(t.object.get()); }, false},
  };
  for (const auto& c : cases) {
    // A fresh scene for each case, because the setups disable or destroy parts and would spoil the
    // next case.
    Clickable t;
    c.setup(t);
    EXPECT_EQ(t.button->Press(), c.runs) << c.name;
    EXPECT_EQ(t.clicks, c.runs ? 1 : 0) << c.name;
  }
}

TEST(Button, ListenersRunInOrderAndCanBeRemoved) {
  Clickable t;
  auto& button = t.button;
  int& clicks = t.clicks;
  std::string order;
  button->onClick.AddListener([&] { order += "b"; });
  button->onClick.AddListener(nullptr);  // ignored
  // The counter added by Clickable and "b"; the null listener is not counted.
  EXPECT_EQ(button->onClick.listenerCount(), 2u);
  // A listener that clears the list still lets the current click reach everyone.
  button->onClick.AddListener([&] {
    order += "c";
    button->onClick.RemoveAllListeners();
  });
  EXPECT_TRUE(button->Press());
  EXPECT_EQ(order, "bc");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(button->onClick.listenerCount(), 0u);
  // The press succeeds with an empty list: its result tells whether the button was clickable, not
  // whether anything listened.
  EXPECT_TRUE(button->Press());
  EXPECT_EQ(clicks, 1);
}

}  // namespace
