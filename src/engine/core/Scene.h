#pragma once
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "GameObject.h"

namespace Engine {

// Owns the scene objects of a player, in creation order (the order hooks run in).
class Scene {
 public:
  Scene() = default;
  ~Scene();

  void Add(std::shared_ptr<GameObject> object);
  GameObject* Find(std::string_view nameOrPath) const;
  std::vector<GameObject*> Roots() const;
  size_t ObjectCount() const;

  // Calls `fn` for every live component of every object, in creation order; objects
  // made during the walk are visited too.
  void ForEachComponent(const std::function<void(Component&)>& fn);
  // The same walk without the std::function: the player's frame phases use it.
  template <typename Fn>
  void VisitComponents(Fn&& fn);
  // Drops destroyed objects; done by the player between frames.
  void Compact();
  void DestroyAll();

 private:
  std::vector<std::shared_ptr<GameObject>> objects_;
  int walking_ = 0;
  uint64_t compactedAt_ = 0;  // Object::DestroyedMarks() at the last compaction
};

// Plain pointers by index, re-read at every step: a hook may add objects and components
// (the vectors may move), but nothing leaves them while a walk runs (Compact and
// DestroyAll wait for `walking_`), so each pointer stays valid for its visit and the
// walk costs no reference counting.
template <typename Fn>
void Scene::VisitComponents(Fn&& fn) {
  ++walking_;
  for (size_t i = 0; i < objects_.size(); ++i) {
    GameObject* object = objects_[i].get();
    if (object->destroyed()) continue;
    const auto& components = object->components_;
    for (size_t j = 0; j < components.size(); ++j) {
      Component* c = components[j].get();
      if (!c->destroyed()) fn(*c);
    }
  }
  --walking_;
}

}  // namespace Engine
