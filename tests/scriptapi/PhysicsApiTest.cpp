// QuonCore.Api.PhysicsApi from Lua over a scene of box and sphere colliders.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "PlaceCollider.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/player/Player.h"
#include "scriptapi/ScriptApi.h"

namespace {

using namespace Engine;

// Along +z from the origin: a trigger zone at 2, a ball on layer 8 at 5, a box at 10.
struct PhysicsApiTest : QuonTest::LuaFixture {
  Player player{PlayerConfig{}};
  std::shared_ptr<BoxCollider> box, zone;
  std::shared_ptr<SphereCollider> ball;
  bool savedTriggers = Physics::queriesHitTriggers;

  void SetUp() override {
    QuonCore::Api::RegisterAll(env);
    box = QuonTest::PlaceCollider<BoxCollider>("Box", {0, 0, 10});
    box->size = {2, 2, 2};
    ball = QuonTest::PlaceCollider<SphereCollider>("Ball", {0, 0, 5}, 8);
    ball->radius = 1;
    zone = QuonTest::PlaceCollider<BoxCollider>("Zone", {0, 0, 2});
    zone->isTrigger = true;
    Run("P = QuonCore.Api.PhysicsApi; Q = Engine.QueryTriggerInteraction; ray = Engine.Ray.New(0, 0, 0, 0, 0, 3)");
  }
  void TearDown() override {
    Physics::queriesHitTriggers = savedTriggers;
    QuonTest::LuaFixture::TearDown();
  }
  // "name@distance" of a cast written in Lua, or "miss"; checks that the two results agree.
  std::string Cast(const std::string& call) {
    Run("local ok, hit = " + call +
        "\n"
        "assert(ok == (hit ~= nil), 'the flag and the hit disagree')\n"
        "cast = ok and (hit.gameObject.name .. '@' .. string.format('%g', hit.distance)) or 'miss'");
    return Eval<std::string>("cast").value_or("<no result>");
  }
};

TEST_F(PhysicsApiTest, CastsHitTheNearestInTheMaskWithinTheDistance) {
  struct Case {
    const char* call;
    const char* expected;
  };
  const Case cases[] = {
      {"P.Raycast(ray)", "Zone@1.5"},  // the global setting hits triggers
      {"P.Raycast(ray, 100, ~(1 << 8) & ~1)", "miss"},
      {"P.Raycast(ray, 100, 1 << 8)", "Ball@4"},
      {"P.Raycast(ray, 3.9, 1 << 8)", "miss"},  // short of the ball's surface
      {"P.Raycast(ray, 4, 1 << 8)", "Ball@4"},
      {"P.Raycast(0, 0, 0, 0, 0, 1, 100, ~(1 << 8))", "Zone@1.5"},
      {"P.Raycast(0, 0, 20, 0, 0, -1, 100, -1)", "Box@9"},   // from behind the box
      {"P.Raycast(0, 0, 0, 0, 0, -1)", "miss"},              // pointing away from everything
      {"P.Raycast(3, 0, 0, 0, 0, 1)", "miss"},               // passing beside them
      {"P.Raycast(0.9, 0.9, 0, 0, 0, 1, 100, 1)", "Box@9"},  // beside the small zone, inside the box
  };
  for (const auto& c : cases) EXPECT_EQ(Cast(c.call), c.expected) << c.call;

  Run("local ok, hit = P.Raycast(ray, 100, 1 << 8)  px, py, pz = hit:GetPoint()  nx, ny, nz = hit:GetNormal()");
  EXPECT_EQ(Eval<float>("pz").value_or(0), 4);
  EXPECT_EQ(Eval<float>("nz").value_or(0), -1);
  Run("ox, oy, oz = ray:GetDirection()");
  EXPECT_EQ(Eval<float>("oz").value_or(0), 1);  // made unit length
}

TEST_F(PhysicsApiTest, TriggerArgumentGivesWayToTheGlobalSetting) {
  EXPECT_EQ(Cast("P.Raycast(ray, 100, -1, Q.Ignore)"), "Zone@1.5");
  Physics::queriesHitTriggers = false;
  EXPECT_EQ(Cast("P.Raycast(ray, 100, -1, Q.Collide)"), "Ball@4");
  EXPECT_EQ(Cast("P.Raycast(0, 0, 0, 0, 0, 1, 100, -1, Q.Collide)"), "Ball@4");
}

TEST_F(PhysicsApiTest, HitOfADestroyedObjectLetsItGo) {
  Run("ok, kept = P.Raycast(ray, 100, 1 << 8)");
  GameObject::Destroy(ball->gameObject());
  player.Step(1.0f / 30);
  EXPECT_TRUE(Eval<bool>("kept.gameObject == nil and kept.distance == 4").value_or(false));
  EXPECT_EQ(Cast("P.Raycast(ray, 100, 1 << 8)"), "miss");
}

TEST_F(PhysicsApiTest, WrongArgumentsRaiseNamedErrors) {
  EXPECT_NE(ErrorOf("P.Raycast('ray')").find("bad argument #1"), std::string::npos);
  EXPECT_NE(ErrorOf("P.Raycast(0, 0, 0, 0, 0)").find("bad argument #6"), std::string::npos);
  EXPECT_NE(ErrorOf("P.Raycast(ray, 'far')").find("bad argument #2"), std::string::npos);
  EXPECT_NE(ErrorOf("P.Raycast(ray, 1, 1, 'x')").find("Raycast"), std::string::npos);
}

}  // namespace
