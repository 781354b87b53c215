/*
 * Maintains the tree of scene objects and calls the lifecycle hooks of their components.
 * Attaching, enabling, activating and reparenting all update the stored flags first and then call
 * the hooks that the change requires. The flags awoken_ and enableNotified_ on each component keep
 * Awake to a single call and OnEnable and OnDisable in pairs, whichever path triggers them.
 * Destruction runs the closing hooks at once but only marks objects and components; Scene::Compact
 * later drops the scene's references to them.
 */
#include "GameObject.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include "Log.h"
#include "PlayerContext.h"
#include "Scene.h"

namespace Engine {
namespace {

// Turns anything a hook throws into a log line such as "Awake: message", so the loop or teardown
// that called it carries on with its next step.
template <typename F>
void Guard(const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Write(LogType::Exception, std::string(hook) + ": " + e.what());
  } catch (...) {
    Log::Write(LogType::Exception, std::string(hook) + ": unknown exception");
  }
}

}  // namespace

// --- Component -------------------------------------------------------------

uint32_t detail::ComponentTypeIndex(const std::type_info& type) {
  static std::mutex mutex;
  static std::unordered_map<std::type_index, uint32_t> indices;
  std::lock_guard<std::mutex> lock(mutex);
  // The size is read before the insertion, so the first type gets 1 and the second 2, while 0
  // stays free to mean "not attached". A known type keeps its number, because try_emplace does not
  // overwrite.
  return indices.try_emplace(std::type_index(type), static_cast<uint32_t>(indices.size() + 1)).first->second;
}

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed() && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::set_enabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // On an inactive object only the flag changes; NotifyActiveChanged calls OnEnable when the
  // object becomes active.
  if (!gameObject_ || !gameObject_->activeInHierarchy() || destroyed()) return;
  if (value && !enableNotified_) {
    // Set before the hook, so that an OnEnable which disables its own component still gets the
    // matching OnDisable.
    enableNotified_ = true;
    Guard("OnEnable", [&] { OnEnable(); });
  } else if (!value && enableNotified_) {
    enableNotified_ = false;
    Guard("OnDisable", [&] { OnDisable(); });
  }
}

Coroutine Component::StartCoroutine(FrameTask routine) {
  if (destroyed() || !gameObject_ || !gameObject_->activeInHierarchy()) {
    Log::Error("Coroutine couldn't be started because the object is inactive or destroyed");
    return {};
  }
  PlayerContext* player = PlayerContext::Current();
  if (!player) return {};
  // The component is recorded as owner, which is how StopAllCoroutines finds the task on
  // deactivation or destruction.
  return player->scheduler().Start(this, std::move(routine));
}

void Component::StopCoroutine(const Coroutine& handle) {
  if (PlayerContext* player = PlayerContext::Current()) player->scheduler().Stop(handle);
}

void Component::StopCoroutine(const FrameTask& routine) {
  if (PlayerContext* player = PlayerContext::Current()) player->scheduler().Stop(this, routine);
}

void Component::StopAllCoroutines() {
  if (PlayerContext* player = PlayerContext::Current()) player->scheduler().StopAll(this);
}

// --- Transform -------------------------------------------------------------

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<size_t>(index)];
}

// Only unlinks the two transforms. Bringing the active state up to date is left to the caller, as
// SetParent does.
void Transform::Detach() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

void Transform::SetParent(Transform* parent) {
  // Checked before anything changes, so a refused parent leaves the tree as it was. A cycle would
  // make position() and RefreshActiveInHierarchy recurse without end.
  for (Transform* p = parent; p; p = p->parent_) {
    if (p == this) throw std::invalid_argument("parent: would make a cycle");
  }
  bool wasActive = gameObject() && gameObject()->activeInHierarchy();
  Detach();
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
  // The flags of the whole subtree are settled before any hook runs, and hooks run only if the
  // effective state changed: moving between two active parents calls none.
  if (gameObject()) gameObject()->RefreshActiveInHierarchy();
  bool nowActive = gameObject() && gameObject()->activeInHierarchy();
  if (gameObject() && wasActive != nowActive) gameObject()->NotifyActiveChanged(nowActive);
}

// Follows the path one level at a time from this transform and includes inactive children. The
// first child with a matching name is taken without going back: with two children "a" of which
// only the second has "b", "a/b" finds nothing. An empty path gives this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* child : current->children_) {
      if (child->gameObject() && child->gameObject()->name() == part) {
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(current);
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetAsLastSibling() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  siblings.push_back(this);
}

void Transform::SetAsFirstSibling() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  siblings.insert(siblings.begin(), this);
}

// Adds up local positions along the parents: a parent at (1, 0, 0) and a local (2, 0, 0) give (3,
// 0, 0). set_position subtracts the parent's position to invert this.
Vector3 Transform::position() const {
  if (!parent_) return localPosition;
  Vector3 base = parent_->position();
  return base + localPosition;
}

void Transform::set_position(const Vector3& world) { localPosition = parent_ ? world - parent_->position() : world; }

// --- GameObject ------------------------------------------------------------

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

GameObject::~GameObject() {
  // A component held elsewhere (a script keeps it) outlives its object: it must neither
  // point at the freed object nor pass for a live component.
  for (const auto& c : components_) {
    c->gameObject_ = nullptr;
    c->MarkDestroyed();
  }
}

std::shared_ptr<GameObject> GameObject::Create(std::string name) {
  auto object = std::make_shared<GameObject>(std::move(name));
  // The transform comes first, since the hierarchy code uses transform_ without a check in several
  // places.
  object->Attach(std::make_shared<Transform>());
  // Without a player no scene holds the object, and the returned pointer is its only owner.
  if (PlayerContext* player = PlayerContext::Current()) player->scene().Add(object);
  return object;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
  PlayerContext* player = PlayerContext::Current();
  return player ? player->scene().Find(nameOrPath) : nullptr;
}

void GameObject::Destroy(GameObject* object) {
  if (Object::IsNull(object)) return;
  object->DestroyNow();
}

void GameObject::Destroy(Component* component) {
  if (Object::IsNull(component)) return;
  // An object cannot go on without its transform, so destroying the transform destroys the whole
  // object.
  if (dynamic_cast<Transform*>(component)) {
    Destroy(component->gameObject());
    return;
  }
  if (component->enableNotified_) {
    component->enableNotified_ = false;
    Guard("OnDisable", [&] { component->OnDisable(); });
  }
  component->StopAllCoroutines();
  // OnDestroy is the counterpart of Awake: a component whose object was never active gets neither.
  // The mark follows the hooks, so they still see a live component.
  if (component->awoken_) Guard("OnDestroy", [&] { component->OnDestroy(); });
  component->MarkDestroyed();
}

// Recomputes the effective flag from the top down, without calling hooks. The parent's flag must
// already be right, as each level reads it. An active child under an inactive parent gets false
// but keeps its own active_.
void GameObject::RefreshActiveInHierarchy() {
  const Transform* parent = transform_ ? transform_->parent() : nullptr;
  const GameObject* parentObject = parent ? parent->gameObject() : nullptr;
  activeInHierarchy_ = active_ && !destroyed() && (!parent || (parentObject && parentObject->activeInHierarchy_));
  if (!transform_) return;
  for (Transform* child : transform_->children_) {
    if (GameObject* object = child->gameObject()) object->RefreshActiveInHierarchy();
  }
}

void GameObject::Attach(const std::shared_ptr<Component>& component) {
  if (destroyed()) throw std::logic_error("AddComponent: object is destroyed");
  // The owner and type index are set and the component is listed before Awake, so the hook can
  // already look up components, itself included.
  component->gameObject_ = this;
  if (component->typeIndex_ == 0) component->typeIndex_ = detail::ComponentTypeIndex(typeid(*component));
  component->set_name(name());
  if (!transform_) transform_ = dynamic_cast<Transform*>(component.get());
  components_.push_back(component);
  // On an inactive object both hooks are left to NotifyActiveChanged.
  if (activeInHierarchy()) {
    component->awoken_ = true;
    Guard("Awake", [&] { component->Awake(); });
    // Checked again after Awake, which may have disabled or destroyed the component or already
    // caused its OnEnable.
    if (component->enabled_ && !component->destroyed() && !component->enableNotified_) {
      component->enableNotified_ = true;
      Guard("OnEnable", [&] { component->OnEnable(); });
    }
  }
}

// Calls the hooks for a change that RefreshActiveInHierarchy has already written to the flags, on
// this object first and then on its children.
void GameObject::NotifyActiveChanged(bool nowActive) {
  // Hooks may add components, so the loop goes by index, reads the size each time and holds its
  // own reference.
  for (size_t i = 0; i < components_.size(); ++i) {
    auto c = components_[i];
    if (c->destroyed()) continue;
    if (nowActive) {
      if (!c->awoken_) {
        c->awoken_ = true;
        Guard("Awake", [&] { c->Awake(); });
      }
      if (c->enabled_ && !c->enableNotified_) {
        c->enableNotified_ = true;
        Guard("OnEnable", [&] { c->OnEnable(); });
      }
    } else {
      c->StopAllCoroutines();
      if (c->enableNotified_) {
        c->enableNotified_ = false;
        Guard("OnDisable", [&] { c->OnDisable(); });
      }
    }
  }
  for (int i = 0; i < transform_->childCount(); ++i) {
    GameObject* child = transform_->GetChild(i)->gameObject();
    // A child that is switched off itself was inactive before and stays so, which also leaves
    // everything below it unchanged.
    if (child->active_) child->NotifyActiveChanged(nowActive);
  }
}

void GameObject::SetActive(bool active) {
  if (active_ == active || destroyed()) return;
  bool was = activeInHierarchy();
  active_ = active;
  RefreshActiveInHierarchy();
  bool now = activeInHierarchy();
  // Under an inactive parent the effective state is false before and after, so only active_ is
  // recorded and no hook runs.
  if (was != now) NotifyActiveChanged(now);
}

void GameObject::DestroyNow() {
  if (destroyed()) return;
  // Children first, so a parent's OnDestroy sees them gone.
  while (transform_ && transform_->childCount() > 0) {
    Transform* child = transform_->GetChild(transform_->childCount() - 1);
    child->gameObject()->DestroyNow();
  }
  // In reverse order of attachment, so the transform that Create attached first goes last and is
  // still live for the other components' hooks.
  for (size_t i = components_.size(); i-- > 0;) {
    auto c = components_[i];
    if (c->destroyed()) continue;
    if (c->enableNotified_) {
      c->enableNotified_ = false;
      Guard("OnDisable", [&] { c->OnDisable(); });
    }
    c->StopAllCoroutines();
    if (c->awoken_) Guard("OnDestroy", [&] { c->OnDestroy(); });
    c->MarkDestroyed();
  }
  // Detached only after the hooks, which can therefore still reach the parent.
  if (transform_) transform_->Detach();
  MarkDestroyed();
  activeInHierarchy_ = false;
}

// --- Scene -----------------------------------------------------------------

Scene::~Scene() { DestroyAll(); }

void Scene::Add(std::shared_ptr<GameObject> object) { objects_.push_back(std::move(object)); }

// A plain name matches any active object, the earliest added first. A path must start at a root:
// "A/B/C" takes a root "A" and looks for "B/C" below it. If that fails, later roots with the same
// name are tried.
GameObject* Scene::Find(std::string_view nameOrPath) const {
  size_t slash = nameOrPath.find('/');
  std::string_view first = nameOrPath.substr(0, slash);
  for (const auto& o : objects_) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    if (slash == std::string_view::npos) {
      if (o->name() == nameOrPath) return o.get();
    } else if (!o->transform()->parent() && o->name() == first) {
      Transform* t = o->transform()->Find(nameOrPath.substr(slash + 1));
      if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
    }
  }
  return nullptr;
}

std::vector<GameObject*> Scene::Roots() const {
  std::vector<GameObject*> roots;
  for (const auto& o : objects_) {
    if (!o->destroyed() && !o->transform()->parent()) roots.push_back(o.get());
  }
  return roots;
}

size_t Scene::ObjectCount() const {
  size_t n = 0;
  for (const auto& o : objects_) n += o->destroyed() ? 0 : 1;
  return n;
}

void Scene::ForEachComponent(const std::function<void(Component&)>& fn) { VisitComponents(fn); }

void Scene::Compact() {
  // Erasing would shift the lists under a walk in progress. The counter comparison skips the sweep
  // when nothing was marked destroyed since the last one.
  if (walking_ > 0 || compactedAt_ == Object::DestroyedMarks()) return;
  // Taken before erasing, so that marks made while objects are being freed lead to another sweep
  // next time.
  compactedAt_ = Object::DestroyedMarks();
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [](const std::shared_ptr<GameObject>& o) { return o->destroyed(); }),
                 objects_.end());
  for (auto& o : objects_) {
    auto& cs = o->components_;
    cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::shared_ptr<Component>& c) { return c->destroyed(); }),
             cs.end());
  }
}

void Scene::DestroyAll() {
  // Roots take their children with them. The second loop catches what is still alive, such as a
  // child that a hook unparented after its place in the list was passed.
  for (size_t i = 0; i < objects_.size(); ++i) {
    auto o = objects_[i];
    if (!o->destroyed() && !o->transform()->parent()) o->DestroyNow();
  }
  for (size_t i = 0; i < objects_.size(); ++i) {
    auto o = objects_[i];
    if (!o->destroyed()) o->DestroyNow();
  }
  // From inside a walk (a hook that quits), the walk still stands on these objects:
  // they are all destroyed now, and the next Compact drops them.
  if (walking_ == 0) objects_.clear();
}

}  // namespace Engine
