/*
 * Keeps the functions registered under numeric ids and describes the parameters each callback
 * shape takes. Register stores an untyped pointer together with its kind; Find returns a copy of
 * the pair, from which a caller can get the parameter types and the type to cast back to. One
 * mutex guards the map and is released before Find returns, so it is not held while a callback
 * runs.
 */
#include "CallbackTable.h"

#include <array>

namespace QuonPlugin {
namespace {

using P = ParamType;
constexpr P kBool[] = {P::Bool};
constexpr P kInt[] = {P::Int};
constexpr P kInt2[] = {P::Int, P::Int};
constexpr P kFloat[] = {P::Float};
constexpr P kFloat2[] = {P::Float, P::Float};
constexpr P kDouble[] = {P::Double};
constexpr P kString[] = {P::String};
constexpr P kObject[] = {P::Object};
constexpr P kObject2String[] = {P::Object, P::Object, P::String};
constexpr P kIntString[] = {P::Int, P::String};
constexpr P kString2[] = {P::String, P::String};
constexpr P kString2Bool[] = {P::String, P::String, P::Bool};
constexpr P kString3[] = {P::String, P::String, P::String};

struct KindInfo {
  const char* name;
  // Points into the constant arrays above, which live as long as the program.
  std::span<const ParamType> params;
};

// Indexed by the enum value, so the rows must stay in the order of CallbackKind. A value outside
// it, such as 14, makes at() throw.
constexpr std::array<KindInfo, 14> kKinds = {{
    {"Void", {}},
    {"Bool", kBool},
    {"Int", kInt},
    {"Int2", kInt2},
    {"Float", kFloat},
    {"Float2", kFloat2},
    {"Double", kDouble},
    {"String", kString},
    {"Object", kObject},
    {"Object2String", kObject2String},
    {"IntString", kIntString},
    {"String2", kString2},
    {"String2Bool", kString2Bool},
    {"String3", kString3},
}};

}  // namespace

const char* CallbackKindName(CallbackKind kind) { return kKinds.at(static_cast<size_t>(kind)).name; }

std::span<const ParamType> CallbackParams(CallbackKind kind) { return kKinds.at(static_cast<size_t>(kind)).params; }

CallbackTable& CallbackTable::Instance() {
  // Never destroyed: the delivery thread may still use it while statics go away at exit.
  static auto* table = new CallbackTable;
  return *table;
}

void CallbackTable::Register(int32_t id, CallbackKind kind, AnyCallback function) {
  std::lock_guard lock(mutex_);
  if (!function) {
    entries_.erase(id);
    return;
  }
  // Replaces an earlier registration of the same id, kind included.
  entries_[id] = Registration{kind, function};
}

void CallbackTable::Unregister(int32_t id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

std::optional<Registration> CallbackTable::Find(int32_t id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void CallbackTable::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace QuonPlugin
