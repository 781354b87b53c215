#pragma once
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Vector.h"

namespace QuonTest {

// A scene object named `name` at `at` on `layer`, carrying a new C (a collider).
template <typename C>
std::shared_ptr<C> PlaceCollider(const char* name, Engine::Vector3 at, int layer = 0) {
  auto o = Engine::GameObject::Create(name);
  o->transform()->localPosition = at;
  o->layer = layer;
  return o->AddComponent<C>();
}

}  // namespace QuonTest
