/*
 * Turns stored node trees into live objects with the help of a process-wide registry of component
 * types. FromFields parses serialized fields into plain nodes; InstantiatePart picks a node, lets
 * Build create its objects and components while noting which still need their fields, and applies
 * those fields once the whole hierarchy exists, so a reference can point at any part of it. The
 * root stays inactive until that is done. Registry lookups copy the entry out, so the add, apply
 * and match callbacks run without g_typesMutex held.
 */
#include "ObjectTemplate.h"

#include <atomic>
#include <exception>
#include <map>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/PlayerContext.h"
#include "engine/core/Transform.h"

namespace Engine {

namespace {

struct TypeEntry {
  ComponentTypes::Add add;
  ComponentTypes::Apply apply;
  ComponentTypes::Match match;
  std::string meaning;
  std::optional<std::vector<ComponentField>> fields;
};

// Guards Types(). It is not recursive, so EnsureBuiltinTypes must run before it is taken: the
// registration it starts locks it again in Register.
std::mutex g_typesMutex;
std::atomic<void (*)()> g_builtinTypes{nullptr};

// A function-local static, so a Register call made during static initialisation still finds a
// constructed map. std::less<> lets find take a string_view without building a string.
std::map<std::string, TypeEntry, std::less<>>& Types() {
  static std::map<std::string, TypeEntry, std::less<>> types;
  return types;
}

// The facilities' own types join on first use rather than from each program's start.
// Re-entry (their registration calls Register) is a no-op.
void EnsureBuiltinTypes() {
  // Stops recursion on the calling thread only. registerAll runs again on every outer lookup, from
  // whichever thread, so it has to be cheap to repeat and able to run concurrently.
  thread_local bool registering = false;
  void (*registerAll)() = g_builtinTypes.load();
  if (!registerAll || registering) return;
  registering = true;
  registerAll();
  registering = false;
}

bool LookUp(std::string_view typeName, TypeEntry& out) {
  EnsureBuiltinTypes();
  std::lock_guard<std::mutex> lock(g_typesMutex);
  auto it = Types().find(typeName);
  if (it == Types().end()) return false;
  // Copied under the lock, because another thread may replace the entry as soon as the lock is
  // released.
  out = it->second;
  return true;
}

// Recurses through the children. A missing key reads as a null value, so each field falls back to
// its default here.
ObjectTemplate::Node ReadNode(const SerializedValue& v, std::string fallbackName) {
  ObjectTemplate::Node node;
  node.name = v["name"].AsString(fallbackName);
  node.active = v["active"].AsBool(true);
  // Keeps the low five bits, so the layer lies in 0..31: 33 becomes 1 and -1 becomes 31.
  node.layer = static_cast<int32_t>(v["layer"].AsInt(0) & 31);
  node.localPosition = v["position"].AsVector3();
  node.localEulerAngles = v["euler"].AsVector3();
  node.localScale = v["scale"].AsVector3({1, 1, 1});
  for (const auto& c : v["components"].items()) {
    ObjectTemplate::ComponentEntry entry;
    entry.type = c["$type"].AsString();
    if (entry.type.empty() || entry.type == "Transform") continue;  // the node's own fields hold the transform
    entry.enabled = c["enabled"].AsBool(true);
    // The whole object is kept, "$type" and "enabled" included; readers pick out their own keys.
    entry.fields = c;
    node.components.push_back(std::move(entry));
  }
  for (const auto& child : v["children"].items()) node.children.push_back(ReadNode(child, "GameObject"));
  return node;
}

// A component waiting for its fields. The entry points into the template's node tree, so the list
// must not outlive the InstantiatePart call that made it.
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
    // The object hangs below the inactive root before it gets components, so its own flag can be
    // set at once.
    raw->transform()->SetParent(parent);
    raw->SetActive(node.active);
  }
  raw->layer = node.layer;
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

// For path "Panel/Icon" and component "Image", finds that child below the root, then its first
// live "Image". If either is missing the result is null, not the nearest match.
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

// Replaces an earlier entry of the same name and drops its description, which is why the overload
// with declared fields calls Describe after this and not before.
void ComponentTypes::Register(const std::string& typeName, Add add, Apply apply, Match match) {
  std::lock_guard<std::mutex> lock(g_typesMutex);
  Types()[typeName] = {std::move(add), std::move(apply), std::move(match), {}, std::nullopt};
}

void ComponentTypes::Describe(const std::string& typeName, std::string meaning, std::vector<ComponentField> fields) {
  std::lock_guard<std::mutex> lock(g_typesMutex);
  auto it = Types().find(typeName);
  if (it == Types().end()) return;
  it->second.meaning = std::move(meaning);
  it->second.fields = std::move(fields);
}

std::vector<ComponentTypes::TypeInfo> ComponentTypes::All() {
  EnsureBuiltinTypes();
  std::lock_guard<std::mutex> lock(g_typesMutex);
  std::vector<TypeInfo> out;
  for (const auto& [name, entry] : Types()) out.push_back({name, entry.meaning, entry.fields});
  return out;
}

// Applies no fields: the component comes back as its add function left it.
std::shared_ptr<Component> ComponentTypes::AddTo(GameObject& object, std::string_view typeName) {
  TypeEntry entry;
  if (!LookUp(typeName, entry) || !entry.add) return nullptr;
  return entry.add(object);
}

const char* FieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool: return "bool";
    case FieldKind::Int: return "integer";
    case FieldKind::Float: return "number";
    case FieldKind::Enum: return "enum (integer)";
    case FieldKind::String: return "string";
    case FieldKind::Vector2: return "[x, y]";
    case FieldKind::Vector3: return "[x, y, z]";
    case FieldKind::Color: return "[r, g, b, a]";
    case FieldKind::Rect: return "[x, y, width, height]";
    case FieldKind::Padding: return "[left, right, top, bottom]";
    case FieldKind::Array: return "array";
    case FieldKind::Object: return "object";
    case FieldKind::ObjectRef: return "object reference";
    case FieldKind::ComponentRef: return "component reference";
    case FieldKind::AssetRef: return "asset reference";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind lacks a case.
  return "value";
}

// Only stores the pointer; the call happens on the next lookup. Null switches it off.
void ComponentTypes::SetBuiltinTypes(void (*registerAll)()) { g_builtinTypes.store(registerAll); }

bool ComponentTypes::IsRegistered(std::string_view typeName) {
  TypeEntry entry;
  return LookUp(typeName, entry);
}

std::vector<std::string> ComponentTypes::Names() {
  EnsureBuiltinTypes();
  std::lock_guard<std::mutex> lock(g_typesMutex);
  std::vector<std::string> names;
  for (const auto& entry : Types()) names.push_back(entry.first);
  return names;
}

Component* ComponentTypes::Find(const GameObject& object, std::string_view typeName) {
  if (typeName == "Transform") return object.transform();
  TypeEntry entry;
  const bool known = LookUp(typeName, entry) && entry.match;
  for (const auto& c : object.components()) {
    if (c->destroyed()) continue;
    if (known ? entry.match(*c) : false) return c.get();
    if (auto* sc = c->As<SerializedComponent>(); sc && sc->typeName() == typeName) return sc;
  }
  return nullptr;
}

// The root is held weakly, so a component does not keep its own hierarchy alive. Once the root is
// gone, or when the key is missing, the result is null.
Object* SerializedComponent::ResolveField(std::string_view key) const {
  auto root = std::dynamic_pointer_cast<GameObject>(root_.lock());
  return InstanceRefs(root.get()).Resolve(fields_[key]);
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromFields(std::string name, const SerializedValue& fields) {
  auto t = std::make_shared<ObjectTemplate>(name);
  t->root_ = ReadNode(fields, name);
  return t;
}

std::shared_ptr<GameObject> ObjectTemplate::Instantiate(Transform* parent) const { return InstantiatePart("", parent); }

std::shared_ptr<GameObject> ObjectTemplate::InstantiatePart(std::string_view path, Transform* parent) const {
  if (destroyed() || !PlayerContext::Current()) return nullptr;
  const Node* node = &root_;
  // Takes one name per round: "a/b" looks up "a", drops two characters, then looks up "b" and
  // stops. Among children of the same name the first wins, and "a/" gives the same node as "a".
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Node* next = nullptr;
    for (const auto& child : node->children) {
      if (child.name == part) {
        next = &child;
        break;
      }
    }
    if (!next) return nullptr;
    node = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  std::shared_ptr<GameObject> root;
  std::vector<Pending> pending;
  Build(*node, nullptr, &root, pending);
  // Attached while the root is still inactive, so joining an active parent wakes nothing before
  // the fields are applied.
  if (parent) root->transform()->SetParent(parent);
  const InstanceRefs refs(root.get());
  for (const auto& p : pending) {
    if (p.apply) {
      // A reader that throws loses only the rest of its own fields; the other components are still
      // filled and the instance is still returned.
      try {
        p.apply(*p.component, p.entry->fields, refs);
      } catch (const std::exception& e) {
        Log::Write(LogType::Exception, "Instantiate " + node->name + ": fields of " + p.entry->type + ": " + e.what());
      }
    } else if (auto* sc = dynamic_cast<SerializedComponent*>(p.component)) {
      sc->typeName_ = p.entry->type;
      sc->fields_ = p.entry->fields;
      sc->root_ = root;
    }
  }
  // The flag of the node that was picked; inactive ancestors of it in the template have no effect.
  root->SetActive(node->active);
  return root;
}

}  // namespace Engine
