/*
 * Checks the camera's conversions between world and screen points, and which camera counts as the
 * main one. Each test first creates a Player with an 800 by 600 screen, then cameras on game
 * objects, and compares results with literal values. Screen points are in pixels from the bottom
 * left and carry the depth in front of the camera as z.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"

using namespace Engine;

namespace {

PlayerConfig Screen800x600() {
  PlayerConfig c;
  c.screenWidth = 800;
  c.screenHeight = 600;
  return c;
}

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Camera, PerspectiveProjectionAndItsInverse) {
  Player player{Screen800x600()};
  auto o = GameObject::Create("Main Camera");
  auto cam = o->AddComponent<Camera>();
  cam->fieldOfView = 90;  // half height = distance
  EXPECT_EQ(Camera::main(), cam.get());
  ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {400, 300, 10});
  ExpectNear(cam->WorldToScreenPoint({0, 10, 10}), {400, 600, 10});                // top edge
  // Half the height at depth 10 is 10 units, and the 800 / 600 aspect widens that to 13.33 for
  // half the width.
  ExpectNear(cam->WorldToScreenPoint({10 * 4.0f / 3.0f, 0, 10}), {800, 300, 10});  // right edge
  ExpectNear(cam->ScreenToWorldPoint({800, 600, 10}), {10 * 4.0f / 3.0f, 10, 10});
  EXPECT_LT(cam->WorldToScreenPoint({0, 0, -5}).z, 0);  // behind
  // Moved and turned 90 degrees about y: it looks along +x.
  o->transform()->localPosition = {1, 2, 3};
  o->transform()->localEulerAngles = {0, 90, 0};
  ExpectNear(cam->forward(), {1, 0, 0});
  ExpectNear(cam->WorldToScreenPoint({11, 2, 3}), {400, 300, 10});
  const Ray ray = cam->ScreenPointToRay({400, 300, 0});
  ExpectNear(ray.origin, {1, 2, 3});
  ExpectNear(ray.direction, {1, 0, 0});
}

TEST(Camera, OrthographicProjectionAndTheMainCamera) {
  Player player{Screen800x600()};
  auto first = GameObject::Create("Other")->AddComponent<Camera>();
  auto o = GameObject::Create("Ortho");
  auto cam = o->AddComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 3;
  // Size 3 is half the height, so 300 / 3 gives 100 pixels per unit: x = 400 + 4 * 100, y = 300 -
  // 3 * 100.
  ExpectNear(cam->WorldToScreenPoint({4, -3, 7}), {800, 0, 7});
  ExpectNear(cam->ScreenToWorldPoint({0, 600, 2}), {-4, 3, 2});
  EXPECT_EQ(Camera::main(), first.get());  // no "Main Camera": the first enabled one
  first->set_enabled(false);
  EXPECT_EQ(Camera::main(), cam.get());
  o->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
