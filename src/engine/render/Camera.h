#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

// A view of the scene: perspective (fieldOfView, vertical degrees) or orthographic
// (orthographicSize, half the view's height in world units), looking along its
// transform's forward axis (+z turned by its Euler angles, applied z, x, then y) from
// its world position, onto its normalised viewport `rect` of the screen. Screen
// points are pixels with the origin at the bottom left; their z is the distance in
// front of the camera (negative behind it). Main thread only.
class Camera : public Component {
 public:
  bool orthographic = false;
  float fieldOfView = 60;
  float orthographicSize = 5;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Rect rect{0, 0, 1, 1};
  float depth = 0;
  int32_t cullingMask = -1;

  // The enabled camera on an active object named "Main Camera", else the first
  // enabled camera; none without one.
  static Camera* main();
  static std::vector<Camera*> allCameras();

  float pixelWidth() const;
  float pixelHeight() const;
  float aspect() const;
  Vector3 forward() const;
  Vector3 up() const;
  Vector3 right() const;

  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Ray ScreenPointToRay(const Vector3& screen) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace Engine
