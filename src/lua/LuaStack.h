#pragma once
// Conversions between C++ values and the Lua stack, and the one error gate through
// which every C function that runs C++ code passes.
//
// Rules every binding follows (main thread only, like all Lua access):
// - C++ code reached from Lua reports failure by throwing; the gate turns the exception
//   into a Lua error after the C++ frames are gone, so no Lua error unwinds through them.
// - C++ code reached from Lua uses only Lua API calls that cannot raise (raw table
//   access, pushes). Out of memory inside Lua is the one exception and is fatal.
#include <cstdint>
#include <lua.hpp>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace QuonLua {

// A wrong argument: becomes "bad argument #n to 'f' (message)". `index` is the Lua stack
// index of the offending value.
class LuaArgError : public std::runtime_error {
 public:
  LuaArgError(int index, const std::string& message) : std::runtime_error(message), index_(index) {}
  int index() const { return index_; }

 private:
  int index_;
};

// A destroyed engine object where a live one is needed: "calling 'f' on a destroyed
// object" for the object of a method or property, else "bad argument #n to 'f'
// (destroyed C)". The C++ object is never reached.
class LuaDestroyedError : public LuaArgError {
 public:
  LuaDestroyedError(int index, const std::string& className) : LuaArgError(index, "destroyed " + className) {}
};

// Raises a Lua error with exactly this message (no location or function name added).
class LuaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Conversion of one C++ type; specialised below and in LuaFunction.h / LuaBind.h.
// The primary template serves classes bound with LuaClass<T>: by value they travel as
// a userdata that owns a copy (see the shared_ptr specialisation for shared objects).
template <class T, class Enable = void>
struct LuaType {
  static_assert(std::is_class_v<T>, "no Lua conversion for this type");
  static constexpr bool kObject = true;
  static int Push(lua_State* L, T value);
};

// Pushes `value`; returns the number of Lua values pushed.
template <class T>
int Push(lua_State* L, T&& value) {
  return LuaType<std::decay_t<T>>::Push(L, std::forward<T>(value));
}

// The traceback of the Lua code that called the bound C++ function now running on this
// thread, as luaL_traceback writes it ("stack traceback:" and one "\tfile:line: in ..."
// line per frame, innermost first); empty when no Lua code called in.
std::string CallerTraceback();

namespace detail {

enum class CallKind { Function, Method, Getter, Setter };

// C++ code callable from Lua. Owned by the userdata that is the closure's upvalue.
class Callable {
 public:
  Callable(std::string name, CallKind kind) : name_(std::move(name)), kind_(kind) {}
  virtual ~Callable() = default;
  // Reads arguments from the stack, pushes results, returns their count. Throws on failure.
  virtual int Call(lua_State* L) = 0;
  const std::string& name() const { return name_; }
  CallKind kind() const { return kind_; }
  // The declared Lua names of the arguments (a method's object excluded), for errors.
  void SetParamNames(std::vector<std::string> names) { paramNames_ = std::move(names); }
  // The name of Lua argument `n` (1-based, as errors count them); empty when undeclared.
  std::string_view ParamName(int n) const {
    return n >= 1 && static_cast<size_t>(n) <= paramNames_.size() ? std::string_view(paramNames_[n - 1])
                                                                  : std::string_view();
  }

 private:
  std::string name_;
  CallKind kind_;
  std::vector<std::string> paramNames_;
};

// Runs `callable`; any exception becomes an error message left on the stack and -1.
int RunGated(lua_State* L, Callable& callable) noexcept;

// Pushes a C closure that runs `callable` through the gate.
void PushCallable(lua_State* L, std::unique_ptr<Callable> callable);

// "number expected, got string" for the value at `index`.
[[noreturn]] void ThrowTypeError(lua_State* L, int index, const char* expected);
// Lua type name of the value at `index`, or the bound class name of a userdata.
std::string DescribeValue(lua_State* L, int index);
// Throws unless `n` more values fit on the stack.
void EnsureStack(lua_State* L, int n);

// Bound classes: the metatable lives in the registry under the address of ClassKey<T>.
template <class T>
struct ClassKey {
  static inline const char key = 0;
};
// True when the value at `index` is a userdata of the class whose metatable is at registry[key].
bool IsObjectOf(lua_State* L, int index, const void* key);
// The bound name of the class, for messages.
std::string ClassName(lua_State* L, const void* key);
// Pushes the cached userdata of `object` if one of class `key` exists and returns its
// memory; pushes nothing and returns null otherwise.
void* PushCachedObject(lua_State* L, const void* key, const void* object);
// With a fresh userdata at the top: sets the class metatable and caches it for `object`.
void FinishObject(lua_State* L, const void* key, const void* object);
bool IsClassRegistered(lua_State* L, const void* key);

}  // namespace detail

// The shared object held by the userdata at `index`; throws LuaArgError when the value is
// not a T (or the object was released) and LuaDestroyedError for a destroyed engine
// object: this is the one place where every bound call meets its objects, so a script
// that keeps an object past its destruction gets an error, never the object. The
// reference stays valid while the value is on the stack.
template <class T>
std::shared_ptr<T>& CheckObject(lua_State* L, int index) {
  const void* key = &detail::ClassKey<T>::key;
  if (!detail::IsObjectOf(L, index, key)) detail::ThrowTypeError(L, index, detail::ClassName(L, key).c_str());
  auto* holder = static_cast<std::shared_ptr<T>*>(lua_touserdata(L, index));
  if (!*holder) throw LuaArgError(index, detail::ClassName(L, key) + " has been released");
  if constexpr (std::is_base_of_v<Engine::Object, T>) {
    if ((*holder)->destroyed()) throw LuaDestroyedError(index, detail::ClassName(L, key));
  }
  return *holder;
}

// Pushes `object` as a userdata of the bound class T (nil for null). One userdata per
// object while Lua holds it, so identity comparisons work. Throws if T is not bound.
template <class T>
void PushObject(lua_State* L, std::shared_ptr<T> object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const void* key = &detail::ClassKey<T>::key;
  const void* address = static_cast<const void*>(object.get());
  // Makes room for the new userdata too, so nothing throws once it holds the object.
  if (void* cached = detail::PushCachedObject(L, key, address)) {
    if (*static_cast<std::shared_ptr<T>*>(cached)) return;
    lua_pop(L, 1);  // released by a direct __gc call from Lua; replace it
  }
  if (!detail::IsClassRegistered(L, key)) throw std::logic_error("object of an unbound class");
  void* memory = lua_newuserdatauv(L, sizeof(std::shared_ptr<T>), 0);
  new (memory) std::shared_ptr<T>(std::move(object));
  detail::FinishObject(L, key, address);
}

template <class T, class E>
int LuaType<T, E>::Push(lua_State* L, T value) {
  PushObject(L, std::make_shared<T>(std::move(value)));
  return 1;
}

template <class T>
struct LuaType<std::shared_ptr<T>> {
  // nil is the null object.
  static std::shared_ptr<T> Check(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return nullptr;
    return CheckObject<T>(L, index);
  }
  static int Push(lua_State* L, std::shared_ptr<T> value) {
    PushObject(L, std::move(value));
    return 1;
  }
};

template <>
struct LuaType<bool> {
  static bool Check(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TBOOLEAN) detail::ThrowTypeError(L, index, "boolean");
    return lua_toboolean(L, index) != 0;
  }
  static int Push(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
  }
};

// Integers must be Lua numbers with an exact integer value inside the type's range.
template <class T>
struct LuaType<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T Check(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) detail::ThrowTypeError(L, index, "number");
    int exact = 0;
    const lua_Integer value = lua_tointegerx(L, index, &exact);
    if (!exact) throw LuaArgError(index, "number has no integer representation");
    if (!std::in_range<T>(value)) throw LuaArgError(index, "number out of range");
    return static_cast<T>(value);
  }
  static int Push(lua_State* L, T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
      // Beyond the signed range the value travels as a float rather than wrapping.
      if (!std::in_range<lua_Integer>(value)) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return 1;
      }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
  }
};

template <class T>
struct LuaType<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static T Check(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) detail::ThrowTypeError(L, index, "number");
    return static_cast<T>(lua_tonumber(L, index));
  }
  static int Push(lua_State* L, T value) {
    lua_pushnumber(L, static_cast<lua_Number>(value));
    return 1;
  }
};

// Enumerations travel as their integer values; any value of the underlying type passes.
template <class T>
struct LuaType<T, std::enable_if_t<std::is_enum_v<T>>> {
  using Underlying = std::underlying_type_t<T>;
  static T Check(lua_State* L, int index) { return static_cast<T>(LuaType<Underlying>::Check(L, index)); }
  static int Push(lua_State* L, T value) { return LuaType<Underlying>::Push(L, static_cast<Underlying>(value)); }
};

// Strings are byte strings both ways: UTF-8 is passed through unchanged, NULs included.
// Numbers are not accepted where a string is expected.
template <>
struct LuaType<std::string> {
  static std::string Check(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) detail::ThrowTypeError(L, index, "string");
    size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    return std::string(data, size);
  }
  static int Push(lua_State* L, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    return 1;
  }
};

// A view into the Lua string; valid only while that value stays on the stack (for a
// bound function's argument: during the call).
template <>
struct LuaType<std::string_view> {
  static std::string_view Check(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) detail::ThrowTypeError(L, index, "string");
    size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    return std::string_view(data, size);
  }
  static int Push(lua_State* L, std::string_view value) {
    lua_pushlstring(L, value.data(), value.size());
    return 1;
  }
};

// Push only; null pushes nil.
template <>
struct LuaType<const char*> {
  static int Push(lua_State* L, const char* value) {
    if (value) {
      lua_pushstring(L, value);
    } else {
      lua_pushnil(L);
    }
    return 1;
  }
};

// Byte arrays are Lua strings.
template <>
struct LuaType<std::vector<uint8_t>> {
  static std::vector<uint8_t> Check(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) detail::ThrowTypeError(L, index, "string");
    size_t size = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(lua_tolstring(L, index, &size));
    return std::vector<uint8_t>(data, data + size);
  }
  static int Push(lua_State* L, const std::vector<uint8_t>& value) {
    lua_pushlstring(L, reinterpret_cast<const char*>(value.data()), value.size());
    return 1;
  }
};

// Push only: the valid prefix of a pooled buffer, copied into a Lua string.
template <>
struct LuaType<std::span<const uint8_t>> {
  static int Push(lua_State* L, std::span<const uint8_t> value) {
    lua_pushlstring(L, reinterpret_cast<const char*>(value.data()), value.size());
    return 1;
  }
};

// nil (or a missing argument) is none.
template <class T>
struct LuaType<std::optional<T>> {
  static std::optional<T> Check(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return std::nullopt;
    return LuaType<T>::Check(L, index);
  }
  static int Push(lua_State* L, const std::optional<T>& value) {
    if (!value) {
      lua_pushnil(L);
      return 1;
    }
    return ::QuonLua::Push(L, *value);
  }
};

// Arrays are sequence tables (1..n); elements are checked one by one.
template <class T>
struct LuaType<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
  static std::vector<T> Check(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) detail::ThrowTypeError(L, index, "table");
    index = lua_absindex(L, index);
    const lua_Integer size = static_cast<lua_Integer>(lua_rawlen(L, index));
    detail::EnsureStack(L, 1);
    std::vector<T> result;
    result.reserve(static_cast<size_t>(size));
    for (lua_Integer i = 1; i <= size; ++i) {
      lua_rawgeti(L, index, i);
      try {
        result.push_back(LuaType<T>::Check(L, -1));
      } catch (const LuaArgError& e) {
        throw LuaArgError(index, "element " + std::to_string(i) + ": " + e.what());
      }
      lua_pop(L, 1);
    }
    return result;
  }
  static int Push(lua_State* L, const std::vector<T>& value) {
    detail::EnsureStack(L, 2);
    lua_createtable(L, static_cast<int>(value.size()), 0);
    lua_Integer i = 0;
    for (const T& element : value) {
      ::QuonLua::Push(L, element);
      lua_rawseti(L, -2, ++i);
    }
    return 1;
  }
};

// Multiple results (out-values), push only.
template <class... Ts>
struct LuaType<std::tuple<Ts...>> {
  static int Push(lua_State* L, const std::tuple<Ts...>& value) {
    detail::EnsureStack(L, static_cast<int>(sizeof...(Ts)) + 1);
    int count = 0;
    std::apply([L, &count](const Ts&... parts) { ((count += ::QuonLua::Push(L, parts)), ...); }, value);
    return count;
  }
};

template <class A, class B>
struct LuaType<std::pair<A, B>> {
  static int Push(lua_State* L, const std::pair<A, B>& value) {
    detail::EnsureStack(L, 3);
    const int first = ::QuonLua::Push(L, value.first);
    return first + ::QuonLua::Push(L, value.second);
  }
};

}  // namespace QuonLua
