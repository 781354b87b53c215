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
  // Drops destroyed objects; done by the player between frames.
  void Compact();
  void DestroyAll();

 private:
  std::vector<std::shared_ptr<GameObject>> objects_;
  int walking_ = 0;
};

}  // namespace Engine
