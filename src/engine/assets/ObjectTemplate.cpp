#include "ObjectTemplate.h"

#include <exception>
#include <map>
#include <mutex>

#include "engine/CanvasScaler.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/Transform.h"

namespace Engine {

namespace {

struct TypeEntry {
  ComponentTypes::Add add;
  ComponentTypes::Apply apply;
  ComponentTypes::Match match;
};

std::mutex g_typesMutex;

std::map<std::string, TypeEntry, std::less<>>& Types() {
  static std::map<std::string, TypeEntry, std::less<>> types = [] {
    std::map<std::string, TypeEntry, std::less<>> t;
    t["CanvasScaler"] = {
        [](GameObject& o) { return std::static_pointer_cast<Component>(o.AddComponent<CanvasScaler>()); },
        [](Component& c, const SerializedValue& f, const InstanceRefs&) {
          auto& s = static_cast<CanvasScaler&>(c);
          s.referenceResolution = f["referenceResolution"].AsVector2(s.referenceResolution);
          s.matchWidthOrHeight = static_cast<float>(f["matchWidthOrHeight"].AsFloat(s.matchWidthOrHeight));
        },
        [](const Component& c) { return dynamic_cast<const CanvasScaler*>(&c) != nullptr; }};
    return t;
  }();
  return types;
}

bool LookUp(std::string_view typeName, TypeEntry& out) {
  std::lock_guard<std::mutex> lock(g_typesMutex);
  auto it = Types().find(typeName);
  if (it == Types().end()) return false;
  out = it->second;
  return true;
}

ObjectTemplate::Node ReadNode(const SerializedValue& v, std::string fallbackName) {
  ObjectTemplate::Node node;
  node.name = v["name"].AsString(fallbackName);
  node.active = v["active"].AsBool(true);
  node.localPosition = v["position"].AsVector3();
  node.localEulerAngles = v["euler"].AsVector3();
  node.localScale = v["scale"].AsVector3({1, 1, 1});
  for (const auto& c : v["components"].items()) {
    ObjectTemplate::ComponentEntry entry;
    entry.type = c["$type"].AsString();
    if (entry.type.empty() || entry.type == "Transform") continue;  // the node's own fields hold the transform
    entry.enabled = c["enabled"].AsBool(true);
    entry.fields = c;
    node.components.push_back(std::move(entry));
  }
  for (const auto& child : v["children"].items()) node.children.push_back(ReadNode(child, "GameObject"));
  return node;
}

struct Pending {
  Component* component;
  const ObjectTemplate::ComponentEntry* entry;
  ComponentTypes::Apply apply;
};

// Makes the node's object with its components (not yet given fields) below `parent`.
GameObject* Build(const ObjectTemplate::Node& node, Transform* parent, std::shared_ptr<GameObject>* rootOut,
                  std::vector<Pending>& pending) {
  auto object = GameObject::Create(node.name);
  GameObject* raw = object.get();
  if (rootOut) {
    *rootOut = object;
    raw->SetActive(false);  // nothing below wakes until every field is in place
  } else {
    raw->transform()->SetParent(parent);
    raw->SetActive(node.active);
  }
  Transform* t = raw->transform();
  t->localPosition = node.localPosition;
  t->localEulerAngles = node.localEulerAngles;
  t->localScale = node.localScale;
  for (const auto& entry : node.components) {
    TypeEntry type;
    std::shared_ptr<Component> c;
    if (LookUp(entry.type, type) && type.add) {
      c = type.add(*raw);
      if (c) pending.push_back({c.get(), &entry, type.apply});
    } else {
      c = raw->AddComponent<SerializedComponent>();
      pending.push_back({c.get(), &entry, nullptr});
    }
    if (c) c->set_enabled(entry.enabled);
  }
  for (const auto& child : node.children) Build(child, t, nullptr, pending);
  return raw;
}

}  // namespace

Object* InstanceRefs::Resolve(const SerializedValue& value) const {
  const auto* ref = value.objectRef();
  if (!ref || Object::IsNull(root_)) return nullptr;
  GameObject* target = root_;
  if (!ref->path.empty()) {
    Transform* t = root_->transform()->Find(ref->path);
    if (!t) return nullptr;
    target = t->gameObject();
  }
  if (ref->component.empty()) return target;
  return ComponentTypes::Find(*target, ref->component);
}

void ComponentTypes::Register(const std::string& typeName, Add add, Apply apply, Match match) {
  std::lock_guard<std::mutex> lock(g_typesMutex);
  Types()[typeName] = {std::move(add), std::move(apply), std::move(match)};
}

bool ComponentTypes::IsRegistered(std::string_view typeName) {
  TypeEntry entry;
  return LookUp(typeName, entry);
}

Component* ComponentTypes::Find(const GameObject& object, std::string_view typeName) {
  if (typeName == "Transform") return object.transform();
  TypeEntry entry;
  const bool known = LookUp(typeName, entry) && entry.match;
  for (const auto& c : object.components()) {
    if (c->destroyed()) continue;
    if (known ? entry.match(*c) : false) return c.get();
    if (auto* sc = dynamic_cast<SerializedComponent*>(c.get()); sc && sc->typeName() == typeName) return sc;
  }
  return nullptr;
}

Object* SerializedComponent::ResolveField(std::string_view key) const {
  auto root = std::dynamic_pointer_cast<GameObject>(root_.lock());
  return InstanceRefs(root.get()).Resolve(fields_[key]);
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromFields(std::string name, const SerializedValue& fields) {
  auto t = std::make_shared<ObjectTemplate>(name);
  t->root_ = ReadNode(fields, name);
  return t;
}

std::shared_ptr<GameObject> ObjectTemplate::Instantiate(Transform* parent) const {
  if (destroyed() || !Player::Current()) return nullptr;
  std::shared_ptr<GameObject> root;
  std::vector<Pending> pending;
  Build(root_, nullptr, &root, pending);
  if (parent) root->transform()->SetParent(parent);
  const InstanceRefs refs(root.get());
  for (const auto& p : pending) {
    if (p.apply) {
      try {
        p.apply(*p.component, p.entry->fields, refs);
      } catch (const std::exception& e) {
        Log::Write(LogType::Exception, "Instantiate " + root_.name + ": fields of " + p.entry->type + ": " + e.what());
      }
    } else if (auto* sc = dynamic_cast<SerializedComponent*>(p.component)) {
      sc->typeName_ = p.entry->type;
      sc->fields_ = p.entry->fields;
      sc->root_ = root;
    }
  }
  root->SetActive(root_.active);
  return root;
}

}  // namespace Engine
