#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Asset.h"
#include "SerializedValue.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Vector.h"

namespace Engine {

class ObjectTemplate;

// Resolves references to scene objects of the instance being built: a path from the
// instance's root ("" is the root) and, optionally, a component type on that object.
class InstanceRefs {
 public:
  explicit InstanceRefs(GameObject* root) : root_(root) {}
  GameObject* root() const { return root_; }
  // The scene object or component a reference names; none when it names nothing or
  // `value` is not a scene-object reference.
  Object* Resolve(const SerializedValue& value) const;
  template <typename T>
  T* ResolveAs(const SerializedValue& value) const {
    return dynamic_cast<T*>(Resolve(value));
  }
  // A component reference held weakly, as parts of a view are: the instance owns them.
  template <typename T>
  std::weak_ptr<T> ResolveWeak(const SerializedValue& value) const {
    T* part = ResolveAs<T>(value);
    return part ? part->template SharedAs<T>() : std::weak_ptr<T>();
  }

 private:
  GameObject* root_;
};

// What a template field holds, as its JSON value must be written.
enum class FieldKind {
  Bool,          // true / false
  Int,           // an integer
  Float,         // a number
  Enum,          // an integer naming one of the values the meaning lists
  String,        // a text
  Vector2,       // [x, y]
  Vector3,       // [x, y, z]
  Color,         // [r, g, b] or [r, g, b, a], each 0-1
  Rect,          // [x, y, width, height]
  Padding,       // [left, right, top, bottom], integers
  Array,         // a list (the meaning says of what)
  Object,        // a JSON object (the meaning says which keys)
  ObjectRef,     // {"$object": "path/from/the/instance/root"}
  ComponentRef,  // {"$object": "path", "$component": "Type"}
  AssetRef,      // {"$asset": "path in the bundle", "$bundle": "other.bundle"}
};
const char* FieldKindName(FieldKind kind);

// One declared field of a component type: what the reference documents and what
// `quon bundle build` checks, with the reader that applies it, so the two cannot differ.
struct ComponentField {
  std::string name;
  FieldKind kind = FieldKind::Float;
  std::string defaultValue;  // as JSON, e.g. "[1, 1, 1, 1]"; "" when none
  std::string meaning;
};

// Component types a template can name. A registered type is added with its own class
// and given its fields; an unknown type becomes a SerializedComponent holding them.
// Any thread may register; instantiation is main-thread only.
class ComponentTypes {
 public:
  using Add = std::function<std::shared_ptr<Component>(GameObject& object)>;
  // Reads the fields into the new component. Runs after every object and component of
  // the instance exists and before any of them is awake.
  using Apply = std::function<void(Component& component, const SerializedValue& fields, const InstanceRefs& refs)>;
  using Match = std::function<bool(const Component& component)>;

  // A declared field and how it is read into a component of type T (called only when
  // the template holds the field, in declaration order).
  template <typename T>
  struct Field {
    ComponentField info;
    std::function<void(T&, const SerializedValue& value, const InstanceRefs& refs)> read;
  };
  // What the registry knows of a type: its declared fields, or none when it was
  // registered without a declaration (any field is then accepted).
  struct TypeInfo {
    std::string name;
    std::string meaning;
    std::optional<std::vector<ComponentField>> fields;
  };

  static void Register(const std::string& typeName, Add add, Apply apply, Match match);
  // A type with declared fields: the fields are its whole reader.
  template <typename T>
  static void Register(const std::string& typeName, std::string meaning, std::vector<Field<T>> fields) {
    std::vector<ComponentField> infos;
    for (const auto& f : fields) infos.push_back(f.info);
    Register(
        typeName, [](GameObject& o) { return std::static_pointer_cast<Component>(o.AddComponent<T>()); },
        [fields = std::move(fields)](Component& c, const SerializedValue& values, const InstanceRefs& r) {
          for (const auto& f : fields) {
            if (const SerializedValue* v = values.Find(f.info.name)) f.read(static_cast<T&>(c), *v, r);
          }
        },
        [](const Component& c) { return c.As<T>() != nullptr; });
    Describe(typeName, std::move(meaning), std::move(infos));
  }
  template <typename T>
  static void Register(const std::string& typeName,
                       std::function<void(T&, const SerializedValue&, const InstanceRefs&)> apply) {
    Register(
        typeName, [](GameObject& o) { return std::static_pointer_cast<Component>(o.AddComponent<T>()); },
        [apply](Component& c, const SerializedValue& f, const InstanceRefs& r) {
          if (apply) apply(static_cast<T&>(c), f, r);
        },
        [](const Component& c) { return c.As<T>() != nullptr; });
  }
  // Called before the first lookup: how the facilities, which lie above the assets,
  // make their own types known (the frame loop installs it). Idempotent, thread-safe.
  static void SetBuiltinTypes(void (*registerAll)());
  static bool IsRegistered(std::string_view typeName);
  // Every registered type in name order (the facilities' included).
  static std::vector<TypeInfo> All();
  // Adds a component of a registered type to `object`; none for an unknown type.
  static std::shared_ptr<Component> AddTo(GameObject& object, std::string_view typeName);
  // Every registered type name, in order.
  static std::vector<std::string> Names();
  // The first live component of `object` of that type name (registered or not).
  static Component* Find(const GameObject& object, std::string_view typeName);

 private:
  static void Describe(const std::string& typeName, std::string meaning, std::vector<ComponentField> fields);
};

// Stands in for a component type the engine was not told about: its fields as stored,
// with scene-object references resolvable against its instance.
class SerializedComponent : public Component {
 public:
  const std::string& typeName() const { return typeName_; }
  const SerializedValue& fields() const { return fields_; }
  // A field's scene-object reference resolved in this instance.
  Object* ResolveField(std::string_view key) const;

 private:
  friend class ObjectTemplate;
  std::string typeName_;
  SerializedValue fields_;
  std::weak_ptr<Object> root_;
};

// A scene-object hierarchy stored as data: each node's name, active flag, local
// transform, components with their fields, and children. Instantiate makes a deep
// copy in the current player's scene. Main thread only.
class ObjectTemplate : public Asset {
 public:
  struct ComponentEntry {
    std::string type;
    bool enabled = true;
    SerializedValue fields;
  };
  struct Node {
    std::string name;
    bool active = true;
    int32_t layer = 0;
    Vector3 localPosition, localEulerAngles, localScale{1, 1, 1};
    std::vector<ComponentEntry> components;
    std::vector<Node> children;
  };

  using Asset::Asset;
  // Fields of a node: "name" (the root's defaults to the asset name), "active", "layer",
  // "position", "euler", "scale" ([x, y, z]), "components" (array of objects with
  // "$type", optional "enabled" and the component's fields), "children" (nodes).
  static std::shared_ptr<ObjectTemplate> FromFields(std::string name, const SerializedValue& fields);

  const Node& root() const { return root_; }

  // Builds the hierarchy under `parent` (none: at the scene root). Fields are applied
  // before any component is awake; the root then takes its stored active flag, which
  // wakes the hierarchy. None when the template is destroyed or there is no player.
  std::shared_ptr<GameObject> Instantiate(Transform* parent = nullptr) const;
  // Builds only the node at `path` ("a/b" of child names below the root, "" the root)
  // with its children, as its own instance: references resolve from that node. None
  // when no node has that path, or as Instantiate.
  std::shared_ptr<GameObject> InstantiatePart(std::string_view path, Transform* parent = nullptr) const;

 protected:
  void ReleaseData() override { root_ = Node(); }

 private:
  Node root_;
};

}  // namespace Engine
