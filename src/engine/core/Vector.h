#pragma once

namespace Engine {

struct Vector2 {
  float x = 0, y = 0;
  friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3&, const Vector3&) = default;
  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vector3 Scale(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(const Vector4&, const Vector4&) = default;
};

// An axis-aligned rectangle: position of its minimum corner and its size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Rotation of Euler angles in degrees (z, then x, then y), applied to a vector.
Vector3 RotateEuler(const Vector3& euler, const Vector3& v);
float Dot(const Vector3& a, const Vector3& b);
Vector3 Normalized(const Vector3& v);
float Length(const Vector3& v);

// A half-line: cameras cast it from screen points, physics queries trace it.
struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace Engine
