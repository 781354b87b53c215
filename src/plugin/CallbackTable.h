#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

namespace QuonPlugin {

// The fourteen registrable shapes, in the order of the Register...Callback entry points.
enum class CallbackKind : int32_t {
  Void,
  Bool,
  Int,
  Int2,
  Float,
  Float2,
  Double,
  String,
  Object,
  Object2String,
  IntString,
  String2,
  String2Bool,
  String3,
};

enum class ParamType { Bool, Int, Float, Double, String, Object };

const char* CallbackKindName(CallbackKind kind);
std::span<const ParamType> CallbackParams(CallbackKind kind);

using AnyCallback = void (*)();

struct Registration {
  CallbackKind kind;
  AnyCallback function;  // cast back to the kind's own type before calling
};

// Id -> registered function. Thread-safe.
class CallbackTable {
 public:
  static CallbackTable& Instance();

  // A null function removes the id.
  void Register(int32_t id, CallbackKind kind, AnyCallback function);
  void Unregister(int32_t id);
  std::optional<Registration> Find(int32_t id) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::unordered_map<int32_t, Registration> entries_;
};

}  // namespace QuonPlugin
