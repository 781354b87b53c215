/*
 * Converts points between world, viewport and screen space for a camera, and keeps the list of
 * enabled cameras that the static lookups search. Enabling and disabling a camera edits that list,
 * which holds weak references and so keeps no camera alive. The conversions share one model: half
 * the view's height and width at a given depth, measured along the camera's right, up and forward
 * axes.
 */
#include "Camera.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"

namespace Engine {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

std::vector<std::weak_ptr<Camera>>& Registry() {
  static std::vector<std::weak_ptr<Camera>> cameras;
  return cameras;
}

}  // namespace

void Camera::OnEnable() {
  auto& r = Registry();
  std::erase_if(r, [](const std::weak_ptr<Camera>& w) { return w.expired(); });
  r.push_back(SharedAs<Camera>());
}

// Also drops entries whose camera is already gone, because a failed lock counts as a match.
void Camera::OnDisable() {
  std::erase_if(Registry(), [this](const std::weak_ptr<Camera>& w) {
    auto c = w.lock();
    return !c || c.get() == this;
  });
}

// Cameras come in the order they were enabled. The pointers own nothing, so they are good only
// while their components live.
std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (const auto& w : Registry()) {
    auto c = w.lock();
    if (c && c->isActiveAndEnabled()) out.push_back(c.get());
  }
  return out;
}

Camera* Camera::main() {
  const auto cameras = allCameras();
  for (Camera* c : cameras) {
    if (c->gameObject()->name() == "Main Camera") return c;
  }
  return cameras.empty() ? nullptr : cameras.front();
}

float Camera::pixelWidth() const { return static_cast<float>(Screen::width()) * rect.width; }
float Camera::pixelHeight() const { return static_cast<float>(Screen::height()) * rect.height; }
float Camera::aspect() const {
  const float h = pixelHeight();
  return h > 0 ? pixelWidth() / h : 1;
}

Vector3 Camera::forward() const { return RotateEuler(transform()->localEulerAngles, {0, 0, 1}); }
Vector3 Camera::up() const { return RotateEuler(transform()->localEulerAngles, {0, 1, 0}); }
Vector3 Camera::right() const { return RotateEuler(transform()->localEulerAngles, {1, 0, 0}); }

// Projects the offset from the camera onto its axes, then scales by the view's half extents so
// that 0 to 1 spans the view. With an orthographic size of 5, a point 5 units up gives 0.5 + 5 /
// 10 = 1, the top edge.
Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  const Vector3 v = world - transform()->position();
  const float x = Dot(v, right()), y = Dot(v, up()), z = Dot(v, forward());
  float halfH = orthographicSize;
  if (!orthographic) {
    const float t = std::tan(fieldOfView * 0.5f * kDegToRad);
    // Behind the camera the division mirrors the point, as a projection does.
    halfH = (z != 0 ? z : 1e-6f) * t;
  }
  const float halfW = halfH * aspect();
  return {halfW != 0 ? 0.5f + x / (2 * halfW) : 0.5f, halfH != 0 ? 0.5f + y / (2 * halfH) : 0.5f, z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  const Vector3 vp = WorldToViewportPoint(world);
  return {static_cast<float>(Screen::width()) * rect.x + vp.x * pixelWidth(),
          static_cast<float>(Screen::height()) * rect.y + vp.y * pixelHeight(), vp.z};
}

// Undoes WorldToScreenPoint, with screen.z as the depth. On a full 800 x 400 view of orthographic
// size 5, x = 600 gives vx 0.75 and halfW 10, so the point lies 5 units to the right.
Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  const float w = pixelWidth(), h = pixelHeight();
  const float vx = w > 0 ? (screen.x - static_cast<float>(Screen::width()) * rect.x) / w : 0.5f;
  const float vy = h > 0 ? (screen.y - static_cast<float>(Screen::height()) * rect.y) / h : 0.5f;
  float halfH = orthographicSize;
  if (!orthographic) halfH = screen.z * std::tan(fieldOfView * 0.5f * kDegToRad);
  const float halfW = halfH * aspect();
  const float x = (vx - 0.5f) * 2 * halfW, y = (vy - 0.5f) * 2 * halfH;
  return transform()->position() + right() * x + up() * y + forward() * screen.z;
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
  if (orthographic) {
    const Vector3 near = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
    return {near, forward()};
  }
  // Any positive depth gives the same direction; at depth 0 the point would fall on the camera
  // itself.
  const Vector3 far = ScreenToWorldPoint({screen.x, screen.y, 1});
  return {transform()->position(), Normalized(far - transform()->position())};
}

}  // namespace Engine
