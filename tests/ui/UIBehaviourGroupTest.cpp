/*
 * Checks how a group finds its items by id, how an item works out its kind from the component it
 * refers to, and how kinds, names and C++ types map to one another. Items are made directly in C++
 * or come out of a template, which runs from JSON through the asset decoder to an instantiated
 * object. Tests that use templates call RegisterType first, because templates name component types
 * by string.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/assets/AssetPayload.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "ui/UIBehaviourGroup.h"

using namespace QuonCore::UI;

namespace {

// Derives from a listed type without being it.
class FancyText : public Engine::Text {};

// The player is declared before the object, so the object is created while a player exists and is
// released before the player goes.
struct UIBehaviourGroupTest : ::testing::Test {
  Engine::Player player{Engine::PlayerConfig{}};
  std::shared_ptr<Engine::GameObject> object = Engine::GameObject::Create("Item");
};

// The lookup walks items in order and returns the first entry with the wanted id, or null if there
// is none.
TEST_F(UIBehaviourGroupTest, GetItemTakesTheFirstNonEmptyMatch) {
  auto group = object->AddComponent<UIBehaviourGroup>();
  EXPECT_EQ(group->GetItem(1), nullptr);  // empty items

  auto first = std::make_shared<UIBehaviourItem>(7, UICompType::Text, nullptr, object.get());
  auto second = std::make_shared<UIBehaviourItem>(7, UICompType::Image, nullptr, nullptr);
  // The null entry in front makes the lookup step over it before reading an id. Two entries share
  // id 7, so their order in the vector decides, and the first one wins.
  group->items = {nullptr, std::make_shared<UIBehaviourItem>(3, UICompType::None, nullptr, nullptr), first, second};
  EXPECT_EQ(group->GetItem(7), first.get());
  // An entry of kind None with neither component nor object still counts as an item; only a null
  // pointer is skipped.
  EXPECT_EQ(group->GetItem(3)->id, 3);
  EXPECT_EQ(group->GetItem(0), nullptr);  // a none entry is not an item with id 0
  EXPECT_EQ(group->GetItem(8), nullptr);
}

// The rules the table covers: a component whose exact type is listed sets the kind, whatever it
// was before. A component of another type leaves the kind alone, even when a scene object is set
// too. Without a component, a scene object gives SceneObject, and with neither the kind stays.
TEST_F(UIBehaviourGroupTest, UpdateTypeComparesTheExactType) {
  struct Case {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. Their written return
    // type turns each typed pointer into one to Component. Null means the case has no component.
    std::shared_ptr<Engine::Component> (*add)(Engine::GameObject&);
    bool withObject;
    UICompType before;
    UICompType after;
  };
  using GO = Engine::GameObject;
  // Where the kind must stay, before differs from what a loose match would give: FancyText starts
  // as Image, so treating it as its base Text would show up as a change.
  const Case cases[] = {
      {"text", [](GO& o) -> std::shared_ptr<Engine::Component> { return o.AddComponent<Engine::Text>(); }, false,
       UICompType::None, UICompType::Text},
      {"image", [](GO& o) -> std::shared_ptr<Engine::Component> { return o.AddComponent<Engine::Image>(); }, false,
       UICompType::None, UICompType::Image},
      {"raw image", [](GO& o) -> std::shared_ptr<Engine::Component> { return o.AddComponent<Engine::RawImage>(); },
       false, UICompType::Button, UICompType::RawImage},
      {"button", [](GO& o) -> std::shared_ptr<Engine::Component> { return o.AddComponent<Engine::Button>(); }, true,
       UICompType::None, UICompType::Button},
      {"slider", [](GO& o) -> std::shared_ptr<Engine::Component> { return o.AddComponent<Engine::Slider>(); }, false,
       UICompType::None, UICompType::Slider},
      {"subclass stays", [](GO& o) -> std::shared_ptr<Engine::Component> { return o.AddComponent<FancyText>(); }, false,
       UICompType::Image, UICompType::Image},
      {"unlisted stays even with an object",
       [](GO& o) -> std::shared_ptr<Engine::Component> { return o.AddComponent<UIBehaviourGroup>(); }, true,
       UICompType::Mask, UICompType::Mask},
      {"scene object only", nullptr, true, UICompType::Text, UICompType::SceneObject},
      {"nothing", nullptr, false, UICompType::Text, UICompType::Text},
  };
  for (const auto& c : cases) {
    // A new object for each case keeps components of earlier cases out. The local pointers keep
    // the object and component alive while the item refers to them.
    auto o = Engine::GameObject::Create(c.name);
    std::shared_ptr<Engine::Component> comp = c.add ? c.add(*o) : nullptr;
    UIBehaviourItem item(1, c.before, comp.get(), c.withObject ? o.get() : nullptr);
    item.UpdateType();
    EXPECT_EQ(item.compType, c.after) << c.name;
  }
}

TEST_F(UIBehaviourGroupTest, DestroyedPartsReadAsNone) {
  auto text = object->AddComponent<Engine::Text>();
  UIBehaviourItem item(1, UICompType::None, text.get(), object.get());
  EXPECT_EQ(item.comp(), text.get());
  // The local shared pointer still holds the component's memory after this, so the item has to
  // notice the destruction itself and not rely on the pointer having expired.
  Engine::GameObject::Destroy(text.get());
  EXPECT_EQ(item.comp(), nullptr);
  item.UpdateType();
  // The component now reads as null while the object is alive, so the update falls to the scene
  // object rule.
  EXPECT_EQ(item.compType, UICompType::SceneObject);
}

// These are static lookups that need no player or objects. A value outside the enum, such as 77,
// is not an error: it has the name "Unknown" and the type Component, the same type None gets.
TEST(UICompType, NamesAndTypes) {
  EXPECT_STREQ(UICompTypeName(UICompType::SceneObject), "SceneObject");
  EXPECT_STREQ(UICompTypeName(UICompType::LoopVerticalScrollRect), "LoopVerticalScrollRect");
  EXPECT_STREQ(UICompTypeName(static_cast<UICompType>(77)), "Unknown");
  EXPECT_EQ(ParseUICompType("NoDrawGraphic"), UICompType::NoDrawGraphic);
  // Parsing is case-sensitive, so "text" does not match "Text" and gives no value.
  EXPECT_EQ(ParseUICompType("text"), std::nullopt);
  EXPECT_EQ(UIBehaviourGroup::FindType(UICompType::SceneObject), std::type_index(typeid(Engine::GameObject)));
  EXPECT_EQ(UIBehaviourGroup::FindType(static_cast<UICompType>(77)), std::type_index(typeid(Engine::Component)));
  EXPECT_EQ(UIBehaviourGroup::FindType(UICompType::None), std::type_index(typeid(Engine::Component)));
}

// Every kind from 1 to 31 names its own type, and an item whose component is exactly
// that type gets that kind back.
TEST(UICompType, EveryKindRoundTripsThroughItsComponentType) {
  Engine::Player player{Engine::PlayerConfig{}};
  UIBehaviourGroup::RegisterType();
  // Collects the types met so far. Two kinds sharing one type could not both be recovered from a
  // component, so a repeated insert fails the test.
  std::set<std::type_index> seen;
  for (int32_t kind = 1; kind <= 31; ++kind) {
    const auto type = UIBehaviourGroup::FindType(static_cast<UICompType>(kind));
    ASSERT_TRUE(type) << kind;
    // Component is the answer for kinds without an entry, so getting it here means that the kind
    // is missing from the table.
    EXPECT_NE(*type, std::type_index(typeid(Engine::Component))) << kind;
    EXPECT_TRUE(seen.insert(*type).second) << kind;
    const char* name = UICompTypeName(static_cast<UICompType>(kind));
    // This kind's name and its component's registered name differ in the case of one letter; the
    // other names are used as they are.
    const std::string typeName = std::string(name) == "DropDown" ? "Dropdown" : name;
    ASSERT_TRUE(Engine::ComponentTypes::IsRegistered(typeName)) << typeName;
    // The type is known only by name inside the loop, so the component is made through a template
    // rather than with AddComponent, which needs the type at compile time.
    auto t = Engine::ObjectTemplate::FromFields(
        "T", Engine::SerializedValue::MakeObject(
                 {{"components", Engine::SerializedValue::MakeArray({Engine::SerializedValue::MakeObject(
                                     {{"$type", Engine::SerializedValue::String(typeName)}})})}}));
    auto instance = t->Instantiate();
    Engine::Component* c = Engine::ComponentTypes::Find(*instance, typeName);
    ASSERT_TRUE(c) << typeName;
    // Starts from None so that the expected kind can come only from UpdateType.
    UIBehaviourItem item(1, UICompType::None, c, nullptr);
    item.UpdateType();
    EXPECT_EQ(static_cast<int32_t>(item.compType), kind) << typeName;
  }
}

TEST_F(UIBehaviourGroupTest, TemplatesAuthorItems) {
  UIBehaviourGroup::RegisterType();
  std::string error;
  // The entries cover the forms an author may write: the kind as a number or as a name, a null
  // entry, an item with a scene object, and a reference to a child that does not exist.
  auto encoded = Engine::AssetSource::FromJson("s.prefab", R"({
    "components": [{"$type": "UIBehaviourGroup", "items": [
      {"id": 2, "compType": 1, "comp": {"$object": "Tips", "$component": "Text"}},
      null,
      {"id": 3, "compType": "Slider", "comp": {"$object": "Bar", "$component": "Slider"},
       "sceneObject": {"$object": "Bar"}},
      {"id": 4, "compType": 3, "comp": {"$object": "Missing", "$component": "RawImage"}}]}],
    "children": [{"name": "Tips", "components": [{"$type": "Text"}]},
                 {"name": "Bar", "components": [{"$type": "Slider"}]}]})",
                                               &error);
  ASSERT_TRUE(encoded) << error;
  // The JSON is encoded to a payload and decoded again before use, so the item fields have to
  // survive that round trip too.
  auto t =
      Engine::ObjectTemplate::FromFields("Screen", Engine::AssetPayload::DecodeSerialized(encoded->payload)->fields);
  auto root = t->Instantiate();
  auto group = root->GetComponent<UIBehaviourGroup>();
  ASSERT_TRUE(group);
  ASSERT_EQ(group->items.size(), 4u);
  // The null entry keeps its place in the list instead of being dropped, which is why the size
  // above is 4.
  EXPECT_EQ(group->items[1], nullptr);
  auto* tips = group->GetItem(2);
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->compType, UICompType::Text);
  // The reference must lead to the Text on this instance's own child. comp() returns the base
  // type, hence the cast before comparing.
  EXPECT_EQ(dynamic_cast<Engine::Text*>(tips->comp()),
            root->transform()->Find("Tips")->gameObject()->GetComponent<Engine::Text>().get());
  EXPECT_EQ(tips->sceneObject(), nullptr);
  auto* bar = group->GetItem(3);
  EXPECT_EQ(bar->compType, UICompType::Slider);
  EXPECT_EQ(bar->sceneObject(), root->transform()->Find("Bar")->gameObject());
  EXPECT_EQ(group->GetItem(4)->comp(), nullptr);  // a reference to nothing is none
}

}  // namespace
