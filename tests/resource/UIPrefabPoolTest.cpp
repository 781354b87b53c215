/*
 * Drives UIPrefabPool through its static calls against the hidden root that UIMgr sets up. A pool
 * is created under a key, instances are taken and given back, and the idle count shows what the
 * pool still holds. The pools are static state, so the fixture pairs UIMgr::Init with
 * UIMgr::Release around each test.
 */
#include <gtest/gtest.h>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "resource/UIPrefabPool.h"
#include "ui/UIMgr.h"

using QuonCore::UI::UIPrefabPool;

namespace {

struct UIPrefabPoolTest : ::testing::Test {
  Engine::Player player{Engine::PlayerConfig{}};
  // A template with one child, so that a test can tell a real instance from an empty object by
  // looking for Label.
  std::shared_ptr<Engine::ObjectTemplate> prefab = Engine::ObjectTemplate::FromFields(
      "Item", Engine::SerializedValue::MakeObject(
                  {{"children", Engine::SerializedValue::MakeArray({Engine::SerializedValue::MakeObject(
                                    {{"name", Engine::SerializedValue::String("Label")}})})}}));
  void SetUp() override { QuonCore::UI::UIMgr::Init(); }
  void TearDown() override { QuonCore::UI::UIMgr::Release(); }
};

}  // namespace

TEST_F(UIPrefabPoolTest, TheUIManagerMakesAHiddenRootAndReleasesItWithTheIdleInstances) {
  auto* root = Engine::GameObject::Find("UIPrefabPool");
  EXPECT_FALSE(root);  // inactive objects are not found by name
  ASSERT_TRUE(UIPrefabPool::poolRootTrans());
  auto* go = UIPrefabPool::poolRootTrans()->gameObject();
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(UIPrefabPool::poolRootTrans()->localPosition.x, 9999999);

  UIPrefabPool::CreatePool(prefab, "Item", 2);
  auto item = UIPrefabPool::GetObject("Item");
  ASSERT_TRUE(item);
  // Three different values, none of them zero, so that a reset of the placement during recycling
  // would show.
  item->transform()->localPosition = {5, 6, 7};
  UIPrefabPool::RecycleObject("Item", item);
  EXPECT_EQ(item->transform()->parent(), UIPrefabPool::poolRootTrans());
  EXPECT_EQ(item->transform()->localPosition.x, 5);  // local placement kept
  EXPECT_FALSE(item->activeInHierarchy());
  // This release comes before the one in TearDown, so releasing twice must be harmless.
  QuonCore::UI::UIMgr::Release();
  EXPECT_TRUE(item->destroyed());
  EXPECT_FALSE(UIPrefabPool::GetObject("Item"));
}

TEST_F(UIPrefabPoolTest, IdleInstancesAreReusedAndDestroyedOnesDropped) {
  EXPECT_FALSE(UIPrefabPool::GetObject("Item"));  // no pool yet
  UIPrefabPool::CreatePool(nullptr, "Item", 4);
  EXPECT_FALSE(UIPrefabPool::GetObject("Item"));  // a pool, but no template
  // The same key is registered again, now with a template, and the pool must start handing out
  // instances.
  UIPrefabPool::CreatePool(prefab, "Item", 4);
  auto a = UIPrefabPool::GetObject("Item");
  auto b = UIPrefabPool::GetObject("Item");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->transform()->Find("Label"));
  UIPrefabPool::RecycleObject("Item", a);
  UIPrefabPool::RecycleObject("Item", b);
  EXPECT_EQ(UIPrefabPool::GetObject("Item"), b);  // last recycled first
  UIPrefabPool::RecycleObject("Item", b);
  UIPrefabPool::RecycleObject("Item", b);  // twice: listed twice
  // The idle list is now a, b, b: a from its first return and b from the last two.
  EXPECT_EQ(UIPrefabPool::IdleCount("Item"), 3u);
  Engine::GameObject::Destroy(b.get());
  Engine::GameObject::Destroy(a.get());
  // All three idle entries point to destroyed objects, so the pool has to drop each of them and
  // instantiate the template. That is why the idle count ends at 0 and not at 2.
  auto fresh = UIPrefabPool::GetObject("Item");
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->destroyed());
  EXPECT_NE(fresh, a);
  EXPECT_EQ(UIPrefabPool::IdleCount("Item"), 0u);
  // The hidden root cannot be recycled into itself.
  UIPrefabPool::RecycleObject("Item", std::static_pointer_cast<Engine::GameObject>(
                                          UIPrefabPool::poolRootTrans()->gameObject()->shared_from_this()));
  EXPECT_EQ(UIPrefabPool::IdleCount("Item"), 0u);
}
