/*
 * Checks ray casts in 3D and box casts in 2D against colliders placed at known positions, so that
 * each expected distance can be worked out by hand. Colliders and queries meet only through the
 * current player's scene, so each test makes a Player first. The same scene is then queried with
 * different masks, lengths and trigger settings.
 */
#include <gtest/gtest.h>

#include "PlaceCollider.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collider2D.h"
#include "engine/player/Player.h"

using namespace Engine;

namespace {

TEST(Physics, RaysHitTheNearestColliderInTheMaskAndTriggersOnRequest) {
  Player player{PlayerConfig{}};
  // Along the ray, the box's front face is at 10 - 1 = 9, the ball's surface at 5 - 1 = 4 and the
  // trigger's face at 1.5. The ball is on layer 8, so a mask can leave it out.
  auto box = QuonTest::PlaceCollider<BoxCollider>("Box", {0, 0, 10});
  box->size = {2, 2, 2};
  auto ball = QuonTest::PlaceCollider<SphereCollider>("Ball", {0, 0, 5}, 8);
  ball->radius = 1;
  auto trigger = QuonTest::PlaceCollider<BoxCollider>("Zone", {0, 0, 2});
  trigger->isTrigger = true;
  const Ray ray{{0, 0, 0}, {0, 0, 1}};

  auto hit = Physics::Raycast(ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, trigger.get());  // triggers are hit by default
  EXPECT_FLOAT_EQ(hit->distance, 1.5f);
  hit = Physics::Raycast(ray, 100, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, ball.get());
  EXPECT_FLOAT_EQ(hit->distance, 4);
  EXPECT_FLOAT_EQ(hit->normal.z, -1);
  // Layer 8 left out of the mask: the box.
  hit = Physics::Raycast(ray, 100, ~(1 << 8), QueryTriggerInteraction::Ignore);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, box.get());
  EXPECT_FLOAT_EQ(hit->distance, 9);
  EXPECT_EQ(hit->normal, (Vector3{0, 0, -1}));
  EXPECT_FALSE(Physics::Raycast(ray, 8.9f, ~(1 << 8), QueryTriggerInteraction::Ignore));  // too short
  EXPECT_EQ(Physics::RaycastAll(ray).size(), 3u);
  // A scaled parent scales the box; an inactive collider is not there.
  box->transform()->localScale = {1, 1, 4};
  // The half depth grows from 1 to 4, which brings the front face to 10 - 4 = 6.
  EXPECT_FLOAT_EQ(Physics::Raycast(ray, 100, ~(1 << 8), QueryTriggerInteraction::Ignore)->distance, 6);
  ball->gameObject()->SetActive(false);
  // A mask of -1 takes in every layer; with the ball inactive and the trigger ignored, the box is
  // left.
  EXPECT_EQ(Physics::RaycastAll(ray, 100, -1, QueryTriggerInteraction::Ignore).size(), 1u);
  EXPECT_FALSE(Physics::Raycast({{0, 5, 0}, {0, 0, 1}}, 100));  // passes above everything
}

TEST(Physics2D, BoxCastsSweepTurnedBoxesAgainstBoxesAndCircles) {
  Player player{PlayerConfig{}};
  // The wall covers x from 9 to 11 on layer 3; the coin below covers y from 5 to 7.
  auto wall = QuonTest::PlaceCollider<BoxCollider2D>("Wall", {10, 0, 0}, 3);
  wall->size = {2, 10};
  auto coin = QuonTest::PlaceCollider<CircleCollider2D>("Coin", {0, 6, 0});
  coin->radius = 1;
  struct Case {
    const char* name;
    Vector2 origin, size;
    float angle;
    Vector2 direction;
    float distance;
    int32_t mask;
    const char* hit;  // nullptr: no hit
    float at;
  };
  // The distance is how far the box travels before touching. Its right side starts at 1, so the
  // wall at 9 is 8 away. Turned 45 degrees, its corner reaches 1.414, leaving 7.586, within the
  // 7.9 that was too short before. At x = 2.5 the box covers 1.5 to 3.5 and misses the coin, which
  // ends at 1. A box overlapping from the start reports 0.
  const Case cases[] = {
      {"into the wall", {0, 0}, {2, 2}, 0, {1, 0}, 20, -1, "Wall", 8},
      {"stops short of the wall", {0, 0}, {2, 2}, 0, {1, 0}, 7.9f, -1, nullptr, 0},
      {"wall's layer masked out", {0, 0}, {2, 2}, 0, {1, 0}, 20, ~(1 << 3), nullptr, 0},
      {"turned 45 degrees reaches further", {0, 0}, {2, 2}, 45, {1, 0}, 7.9f, -1, "Wall", 9 - 1.41421356f},
      {"up into the coin", {0, 0}, {2, 2}, 0, {0, 1}, 10, -1, "Coin", 4},
      {"past the coin's side", {2.5f, 0}, {2, 2}, 0, {0, 1}, 10, -1, nullptr, 0},
      {"already touching", {0, 5}, {2, 2}, 0, {0, -1}, 1, -1, "Coin", 0},
  };
  for (const auto& c : cases) {
    auto hit = Physics2D::BoxCast(c.origin, c.size, c.angle, c.direction, c.distance, c.mask);
    if (!c.hit) {
      EXPECT_FALSE(hit) << c.name;
      continue;
    }
    ASSERT_TRUE(hit) << c.name;
    EXPECT_EQ(hit->collider->gameObject()->name(), c.hit) << c.name;
    EXPECT_NEAR(hit->distance, c.at, 1e-3) << c.name;
  }
  coin->isTrigger = true;
  Physics2D::queriesHitTriggers = false;
  // The cast that hit the coin at 4 above finds nothing once the coin is a trigger and triggers
  // are left out.
  EXPECT_FALSE(Physics2D::BoxCast({0, 0}, {2, 2}, 0, {0, 1}, 10));
  // The setting is static and would outlive this test's player, so it is put back for later tests.
  Physics2D::queriesHitTriggers = true;
}

}  // namespace
