/*
 * Drives the HUD manager through a scene with one canvas, one camera and one target. Follow
 * creates an element and connects it to all three, and the manager's Update then places or hides
 * it. Elements move between use and a pool kept per path, which the second test follows through
 * recycling, clearing, deletion and release. The manager is a single shared instance, so the
 * fixture releases it both before and after each test.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "animation/HUDMgr.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/render/Camera.h"

namespace {

std::shared_ptr<Engine::ObjectTemplate> NameTag() {
  using V = Engine::SerializedValue;
  return Engine::ObjectTemplate::FromFields(
      "NameTag",
      V::MakeObject({{"components", V::MakeArray({V::MakeObject({{"$type", V::String("RectTransform")}})})}}));
}

// A 1280x720 canvas at scale 1 and a camera at the origin looking along +z whose view
// at distance 10 is 20 units high.
struct Hud {
  // Members are built in this order, so the scene exists before the hero is created.
  UITest::Scene s;
  std::shared_ptr<Engine::Camera> camera;
  std::shared_ptr<Engine::GameObject> hero = Engine::GameObject::Create("Hero");
  Hud() {
    HUDMgr::Instance().Release();
    camera = Engine::GameObject::Create("Main Camera")->AddComponent<Engine::Camera>();
    // With 90 degrees the half height equals the distance, since tan 45 is 1: 10 units at distance
    // 10.
    camera->fieldOfView = 90;
  }
  // A destructor's body runs before its members go, so the manager lets go of its elements while
  // the scene, camera and hero still exist.
  ~Hud() { HUDMgr::Instance().Release(); }
  std::shared_ptr<HUDHandler> Follow() {
    auto h = HUDMgr::Instance().Create("ui/hud/name", NameTag());
    // The handler is given plain pointers, and the fixture keeps target, camera and canvas alive
    // for the whole test.
    h->SetTarget(hero.get());
    h->SetGameCamera(camera.get());
    h->SetCanvas(s.canvas->GetComponent<Engine::Canvas>().get());
    return h;
  }
};

TEST(HUDMgr, ElementsFollowTheirTargetAndHideOffScreen) {
  Hud h;
  auto tag = h.Follow();
  Engine::GameObject* root = HUDMgr::Instance().hudRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(h.s.canvas->transform()->GetChild(0), root->transform());  // drawn behind the rest
  EXPECT_EQ(tag->gameObject()->transform()->parent(), root->transform());
  EXPECT_FALSE(tag->activeSelf());  // hidden until placed
  struct Case {
    const char* name;
    Engine::Vector3 at;
    bool shown;
    Engine::Vector3 local;
  };
  // Half the view's width at distance 10 is 10 * 16 / 9.
  const float edgeX = 10.0f * 1280 / 720;
  // At distance 10 one world unit is 720 / 20 = 36 canvas units, so (5, 5) lands at (180, 180) and
  // the right edge at 17.78 * 36 = 640. The 0.001 inset shifts the result by 0.036, inside the
  // 0.05 tolerance.
  const Case cases[] = {
      {"straight ahead", {0, 0, 10}, true, {0, 0, 0}},
      {"up and right", {5, 5, 10}, true, {5 * 36, 5 * 36, 0}},
      {"at the right edge", {edgeX - 0.001f, 0, 10}, true, {640, 0, 0}},
      {"at the top edge", {0, 9.999f, 10}, true, {0, 360, 0}},
      {"just beyond the right edge", {edgeX + 0.01f, 0, 10}, false, {}},
      {"below the bottom edge", {0, -10.5f, 10}, false, {}},
      {"behind the camera", {0, 0, -10}, false, {}},
  };
  for (const auto& c : cases) {
    h.hero->transform()->localPosition = c.at;
    HUDMgr::Instance().Update();
    EXPECT_EQ(tag->activeSelf(), c.shown) << c.name;
    if (!c.shown) continue;
    const Engine::Vector3 p = tag->gameObject()->transform()->localPosition;
    EXPECT_NEAR(p.x, c.local.x, 0.05) << c.name;
    EXPECT_NEAR(p.y, c.local.y, 0.05) << c.name;
    // Where the element's pivot lands on screen is the target's screen point.
    const Engine::Vector3 screen = h.camera->WorldToScreenPoint(c.at);
    const auto onScreen = Engine::RectTransform::LocalToScreen(tag->gameObject()).Apply(Engine::Vector2{});
    EXPECT_NEAR(onScreen.x, screen.x, 0.05) << c.name;
    EXPECT_NEAR(onScreen.y, screen.y, 0.05) << c.name;
  }
  // A disabled camera hides the element.
  h.hero->transform()->localPosition = {0, 0, 10};
  // The target is back at the position that was shown in the first case, so its place gives no
  // reason to hide.
  h.camera->set_enabled(false);
  HUDMgr::Instance().Update();
  EXPECT_FALSE(tag->activeSelf());
}

TEST(HUDMgr, PoolsHandOutRecycledElementsHiddenAndWithoutTarget) {
  Hud h;
  HUDMgr& mgr = HUDMgr::Instance();
  EXPECT_EQ(mgr.Get("ui/hud/name"), nullptr);  // never created
  EXPECT_EQ(mgr.Create("", NameTag()), nullptr);
  EXPECT_EQ(mgr.Create("ui/hud/name", nullptr), nullptr);
  auto a = h.Follow();
  // Get needs no template here because Follow has already created an element for this path.
  auto b = mgr.Get("ui/hud/name");
  ASSERT_TRUE(b);
  EXPECT_NE(a, b);
  // Both elements are in use, and only pooled ones count as cached.
  EXPECT_FALSE(mgr.IsCached("ui/hud/name"));
  h.hero->transform()->localPosition = {0, 0, 10};
  mgr.Update();
  EXPECT_TRUE(a->activeSelf());
  mgr.Recycle(a);
  // A second entry for the same element would let two later Get calls hand out one object, hence
  // the size check below.
  mgr.Recycle(a);  // once only
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(a->target(), nullptr);
  EXPECT_TRUE(mgr.IsCached("ui/hud/name"));
  EXPECT_EQ(mgr.caches()[0].inactiveCache.size(), 1u);
  auto again = mgr.Get("ui/hud/name");
  EXPECT_EQ(again, a);  // from the pool
  EXPECT_FALSE(again->activeSelf());
  // ClearCache without a path empties every pool and leaves elements in use alone.
  mgr.Recycle(b);
  // At this point b is pooled and a is in use again, so only b loses its object.
  mgr.ClearCache();
  EXPECT_FALSE(mgr.IsCached("ui/hud/name"));
  EXPECT_EQ(b->gameObject(), nullptr);
  EXPECT_NE(a->gameObject(), nullptr);
  // Del also works on an element in use. It leaves the path's cache entry in place, now with no
  // active elements.
  mgr.Del(a);
  EXPECT_EQ(a->gameObject(), nullptr);
  EXPECT_TRUE(mgr.caches()[0].activeCache.empty());
  // The fixture's destructor calls Release again, on a manager that is already empty.
  mgr.Release();
  EXPECT_EQ(mgr.hudRoot(), nullptr);
  EXPECT_TRUE(mgr.caches().empty());
}

}  // namespace
