#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Vector.h"

namespace Engine {

class Object;

// The field tree of a stored asset: what data assets, object templates and the other
// structured assets are made of. Values are null, bool, integer, float, text, arrays,
// objects with ordered keys, references to other assets (by bundle and asset name,
// resolved to the object when the asset is loaded) and references to scene objects
// of the same template instance (by path, resolved when it is instantiated).
class SerializedValue {
 public:
  enum class Kind : uint8_t { Null, Bool, Int, Float, String, Array, Object, AssetRef, ObjectRef };

  using Array = std::vector<SerializedValue>;
  using Member = std::pair<std::string, SerializedValue>;
  using Members = std::vector<Member>;

  // An empty bundle name means the bundle (or folder) the referring asset came from.
  struct AssetRef {
    std::string bundle;
    std::string asset;
    std::shared_ptr<Engine::Object> target;  // filled in on load; none when unresolved
  };
  // `path` is relative to the template's root ("" is the root itself); an empty
  // `component` means the scene object, otherwise its first component of that type.
  struct ObjectRef {
    std::string path;
    std::string component;
  };

  SerializedValue() = default;
  static SerializedValue Bool(bool v) { return SerializedValue(Storage(std::in_place_index<1>, v)); }
  static SerializedValue Int(int64_t v) { return SerializedValue(Storage(std::in_place_index<2>, v)); }
  static SerializedValue Float(double v) { return SerializedValue(Storage(std::in_place_index<3>, v)); }
  static SerializedValue String(std::string v) {
    return SerializedValue(Storage(std::in_place_index<4>, std::move(v)));
  }
  static SerializedValue MakeArray(Array v = {}) {
    return SerializedValue(Storage(std::in_place_index<5>, std::move(v)));
  }
  static SerializedValue MakeObject(Members v = {}) {
    return SerializedValue(Storage(std::in_place_index<6>, std::move(v)));
  }
  static SerializedValue Asset(std::string bundle, std::string asset) {
    return SerializedValue(Storage(std::in_place_index<7>, AssetRef{std::move(bundle), std::move(asset), nullptr}));
  }
  static SerializedValue SceneObject(std::string path, std::string component = {}) {
    return SerializedValue(Storage(std::in_place_index<8>, ObjectRef{std::move(path), std::move(component)}));
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsNumber() const { return kind() == Kind::Int || kind() == Kind::Float; }

  // Lenient readers: a value of another kind gives the fallback (numbers convert).
  bool AsBool(bool fallback = false) const;
  int64_t AsInt(int64_t fallback = 0) const;
  double AsFloat(double fallback = 0) const;
  // As a float; the fallback also for a value that is not finite.
  float AsFiniteFloat(float fallback) const;
  const std::string& AsString() const;  // "" unless a string
  std::string AsString(std::string_view fallback) const;
  Vector2 AsVector2(Vector2 fallback = {}) const;  // [x, y]
  Vector3 AsVector3(Vector3 fallback = {}) const;  // [x, y, z]

  const Array& items() const;      // empty unless an array
  const Members& members() const;  // empty unless an object
  // A member by key, or none (also for a non-object).
  const SerializedValue* Find(std::string_view key) const;
  // A member by key, or a shared null value.
  const SerializedValue& operator[](std::string_view key) const;

  const AssetRef* assetRef() const { return std::get_if<7>(&value_); }
  AssetRef* assetRef() { return std::get_if<7>(&value_); }
  const ObjectRef* objectRef() const { return std::get_if<8>(&value_); }
  // The resolved object of an asset reference; none for anything else.
  std::shared_ptr<Engine::Object> asset() const;
  template <typename T>
  std::shared_ptr<T> assetAs() const {
    return std::dynamic_pointer_cast<T>(asset());
  }

  Array* mutableItems() { return std::get_if<5>(&value_); }
  Members* mutableMembers() { return std::get_if<6>(&value_); }
  // Appends or replaces a member; turns a null value into an object first.
  void Set(std::string key, SerializedValue value);

  // Calls `fn` on every asset reference in the tree, depth first.
  template <typename F>
  void ForEachAssetRef(F&& fn) {
    if (auto* r = assetRef()) {
      fn(*r);
    } else if (auto* a = mutableItems()) {
      for (auto& v : *a) v.ForEachAssetRef(fn);
    } else if (auto* m = mutableMembers()) {
      for (auto& kv : *m) kv.second.ForEachAssetRef(fn);
    }
  }

  // The binary form (see docs/bundle-format.md): a tag byte, then the kind's body.
  void Encode(std::vector<uint8_t>& out) const;
  // Reads one value from the start of `data`; none when it is malformed, nests deeper
  // than kMaxDepth or does not end exactly at the end of `data`.
  static std::optional<SerializedValue> Decode(std::span<const uint8_t> data);
  static constexpr int kMaxDepth = 64;

  friend bool operator==(const SerializedValue& a, const SerializedValue& b);

 private:
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Array, Members, AssetRef, ObjectRef>;
  explicit SerializedValue(Storage v) : value_(std::move(v)) {}
  friend class SerializedValueCodec;
  Storage value_;
};

}  // namespace Engine
