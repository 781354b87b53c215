#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/player/Player.h"

using namespace Engine;

namespace {

// The answer activeInHierarchy must give, walked from the flags each time.
bool WalkedActive(const GameObject& object) {
  if (object.destroyed() || !object.activeSelf()) return false;
  for (Transform* p = object.transform()->parent(); p; p = p->parent()) {
    if (!p->gameObject()->activeSelf()) return false;
  }
  return true;
}

class Counter : public Component {
 public:
  int updates = 0, lateUpdates = 0, fixedUpdates = 0;

 protected:
  void Update() override { ++updates; }
  void LateUpdate() override { ++lateUpdates; }
  void FixedUpdate() override { ++fixedUpdates; }
};
// Uses its base's hooks: they must still run, every frame.
class DerivedCounter : public Counter {};
// Uses one hook only.
class LateOnly : public Component {
 public:
  int lateUpdates = 0;

 protected:
  void LateUpdate() override { ++lateUpdates; }
};

class Interface {
 public:
  virtual ~Interface() = default;
  virtual int Answer() const = 0;
};
// The interface comes second, so the cast moves the pointer.
class WithInterface : public Counter, public Interface {
 public:
  int Answer() const override { return 42; }
};
class Plain : public Component {};

}  // namespace

// A tree a(b(c, d(e)), f) is changed step by step; after each step every object's
// cached flag matches a walk over the active flags.
TEST(GameObjectTest, ActiveInHierarchyFollowsEveryChange) {
  Player player{PlayerConfig{}};
  std::vector<std::shared_ptr<GameObject>> o;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) o.push_back(GameObject::Create(name));
  auto parent = [&](int child, int to) { o[child]->transform()->SetParent(to < 0 ? nullptr : o[to]->transform()); };
  parent(1, 0), parent(2, 1), parent(3, 1), parent(4, 3), parent(5, 0);
  struct Step {
    const char* what;
    std::function<void()> apply;
  };
  const std::vector<Step> steps = {
      {"deactivate b", [&] { o[1]->SetActive(false); }},
      {"deactivate e under inactive b", [&] { o[4]->SetActive(false); }},
      {"reactivate b", [&] { o[1]->SetActive(true); }},
      {"move d (inactive e below) under f", [&] { parent(3, 5); }},
      {"deactivate a", [&] { o[0]->SetActive(false); }},
      {"move d to the root", [&] { parent(3, -1); }},
      {"activate e", [&] { o[4]->SetActive(true); }},
      {"move d under inactive a", [&] { parent(3, 0); }},
      {"activate a", [&] { o[0]->SetActive(true); }},
      {"destroy b (and c)", [&] { GameObject::Destroy(o[1].get()); }},
      {"deactivate and reactivate the root", [&] { o[0]->SetActive(false), o[0]->SetActive(true); }},
  };
  for (const Step& step : steps) {
    step.apply();
    for (const auto& object : o)
      EXPECT_EQ(object->activeInHierarchy(), WalkedActive(*object)) << step.what << ": " << object->name();
  }
}

// Casts through the per-type tables answer as dynamic_cast does, also for interfaces at
// an offset and for components not on an object.
TEST(GameObjectTest, ComponentCastsMatchDynamicCast) {
  Player player{PlayerConfig{}};
  auto object = GameObject::Create("o");
  std::vector<std::shared_ptr<Component>> components = {
      object->AddComponent<Counter>(), object->AddComponent<DerivedCounter>(), object->AddComponent<WithInterface>(),
      object->AddComponent<Plain>(), std::make_shared<WithInterface>()};
  for (int round = 0; round < 2; ++round) {  // the second round answers from the tables
    for (const auto& c : components) {
      EXPECT_EQ(c->As<Counter>(), dynamic_cast<Counter*>(c.get()));
      EXPECT_EQ(c->As<DerivedCounter>(), dynamic_cast<DerivedCounter*>(c.get()));
      EXPECT_EQ(c->As<Interface>(), dynamic_cast<Interface*>(c.get()));
      EXPECT_EQ(c->As<Plain>(), dynamic_cast<Plain*>(c.get()));
      EXPECT_EQ(c->As<Transform>(), dynamic_cast<Transform*>(c.get()));
    }
  }
  EXPECT_EQ(object->GetComponent<Interface>()->Answer(), 42);
  EXPECT_EQ(object->FindComponent<DerivedCounter>(), components[1].get());
  EXPECT_EQ(object->GetComponent<Counter>(), components[0]);
  EXPECT_EQ(components[2]->SharedAs<Interface>().get(), dynamic_cast<Interface*>(components[2].get()));
  EXPECT_EQ(components[3]->SharedAs<Counter>(), nullptr);
}

// Components that leave a per-frame hook to the base are skipped from then on; the hooks
// a type (or its base) defines run every frame.
TEST(GameObjectTest, DefinedHooksRunEveryFrame) {
  PlayerConfig config;
  config.fixedDeltaTime = 0.02f;
  Player player(config);
  auto object = GameObject::Create("o");
  auto counter = object->AddComponent<Counter>();
  auto derived = object->AddComponent<DerivedCounter>();
  auto late = object->AddComponent<LateOnly>();
  for (int i = 0; i < 5; ++i) player.Step(0.02f);
  for (const Counter* c : {counter.get(), static_cast<Counter*>(derived.get())}) {
    EXPECT_EQ(c->updates, 5);
    EXPECT_EQ(c->lateUpdates, 5);
    EXPECT_EQ(c->fixedUpdates, 5);
  }
  EXPECT_EQ(late->lateUpdates, 5);
}
