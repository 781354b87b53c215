/*
 * Runs bound C++ code on behalf of Lua and manages the userdata that bound callables and objects
 * live in. A closure made by PushCallable enters CallableThunk, which runs its Callable through
 * RunGated; an exception becomes message text there and is raised as a Lua error only after that
 * frame has gone. Objects go through PushCachedObject first and, on a miss, through FinishObject
 * once the caller has built the new userdata. The callable metatable, the object cache and the
 * class metatables sit in the Lua registry under C++ addresses. A thread-local pointer to the
 * calling state links RunGated to CallerTraceback.
 */
#include "LuaStack.h"

#include <utility>

#include "LuaFunction.h"

namespace QuonLua::detail {
namespace {

// Registry keys; their addresses are what matters.
const char kCallableMeta = 0;
const char kObjectCache = 0;

// "chunk:3: " for the Lua function that called the running C function, as luaL_where.
std::string Where(lua_State* L) {
  lua_Debug ar;
  // A caller without line information, such as a C function, has currentline -1 and gets no
  // prefix.
  if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) {
    return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
  }
  return std::string();
}

std::string ArgMessage(const Callable& callable, const LuaArgError& error) {
  const std::string quoted = "'" + callable.name() + "'";
  const int index = error.index();
  // Only a method or property has its object at index 1; for a plain function that is an ordinary
  // argument, reported by number below.
  if (dynamic_cast<const LuaDestroyedError*>(&error) && index == 1 && callable.kind() != CallKind::Function) {
    return "calling " + quoted + " on a destroyed object";
  }
  const std::string detail = std::string(" (") + error.what() + ")";
  // "bad argument #2 'volume' to ...": the position as Lua counts it, then the declared name.
  const auto argument = [&](int n) {
    const std::string_view name = callable.ParamName(n);
    return "bad argument #" + std::to_string(n) + (name.empty() ? "" : " '" + std::string(name) + "'") + " to " +
           quoted + detail;
  };
  switch (callable.kind()) {
    case CallKind::Setter: return "bad value for property " + quoted + detail;
    case CallKind::Getter: return "calling " + quoted + " on bad self" + detail;
    case CallKind::Method:
      if (index == 1) return "calling " + quoted + " on bad self" + detail;
      // The object takes stack index 1, so in obj:f(a, b) a bad b is at index 3 and is reported as
      // #2.
      if (index > 1) return argument(index - 1);
      break;
    case CallKind::Function:
      if (index > 0) return argument(index);
      break;
  }
  // Reached when the index is zero or negative and so names no argument position.
  return callable.name() + ": " + error.what();
}

int CallableThunk(lua_State* L) {
  auto* slot = static_cast<Callable**>(lua_touserdata(L, lua_upvalueindex(1)));
  // The slot is null once CollectCallable has run, yet another finalizer may still call the
  // closure after that.
  if (!*slot) return luaL_error(L, "bound function has been released");
  const int results = RunGated(L, **slot);
  // Raised here, where no C++ object is alive in any frame between us and Lua.
  return results >= 0 ? results : lua_error(L);
}

int CollectCallable(lua_State* L) {
  // Only our own userdata: a script could hand any value to this function.
  if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1))) {
    return 0;
  }
  auto* slot = static_cast<Callable**>(lua_touserdata(L, 1));
  delete *slot;
  *slot = nullptr;
  return 0;
}

void PushCallableMeta(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kCallableMeta) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 2);
  // This copy becomes the upvalue that CollectCallable compares metatables against.
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, &CollectCallable, 1);
  lua_setfield(L, -2, "__gc");
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kCallableMeta);
}

// Pushes the weak-valued cache table that maps object addresses to their userdata.
void PushObjectCache(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCache) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  // Weak values let Lua collect a userdata that only the cache still refers to; the next push of
  // that object then makes a new one.
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kObjectCache);
}

thread_local lua_State* t_caller = nullptr;

}  // namespace

int RunGated(lua_State* L, Callable& callable) noexcept {
  // The innermost Lua caller, for CallerTraceback; the previous one again on the way out.
  struct CallerScope {
    // Calls nest: when Lua calls C++ that calls Lua that calls C++ again, the inner scope puts the
    // outer state back on exit.
    explicit CallerScope(lua_State* L) : previous(std::exchange(t_caller, L)) {}
    ~CallerScope() { t_caller = previous; }
    lua_State* previous;
  } caller(L);
  std::string message;
  try {
    return callable.Call(L);
  } catch (const LuaArgError& e) {
    // LuaArgError and LuaError both derive from std::exception, so their handlers must stay ahead
    // of the general one.
    message = Where(L) + ArgMessage(callable, e);
  } catch (const LuaError& e) {
    // Passed on unchanged, without the location or callable name the other branches add.
    message = e.what();
  } catch (const std::exception& e) {
    message = Where(L) + callable.name() + ": " + e.what();
  } catch (...) {
    message = Where(L) + callable.name() + ": unknown C++ exception";
  }
  lua_pushlstring(L, message.data(), message.size());
  return -1;
}

void PushCallable(lua_State* L, std::unique_ptr<Callable> callable) {
  // May throw, so it runs while the unique_ptr still owns the callable.
  EnsureStack(L, 4);
  auto* slot = static_cast<Callable**>(lua_newuserdatauv(L, sizeof(Callable*), 0));
  *slot = nullptr;
  // The metatable must already contain __gc when it is set, or Lua would not mark the userdata for
  // finalization. Until release() below, the slot is null and collecting it deletes nothing.
  PushCallableMeta(L);
  lua_setmetatable(L, -2);
  *slot = callable.release();
  lua_pushcclosure(L, &CallableThunk, 1);
}

std::string DescribeValue(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index)) {
    lua_pushliteral(L, "__name");
    // Raw access keeps metamethods from running, since they could raise through C++ frames.
    const bool named = lua_rawget(L, -2) == LUA_TSTRING;
    std::string name = named ? lua_tostring(L, -1) : "";
    lua_pop(L, 2);
    if (named) return name;
  }
  return luaL_typename(L, index);
}

void ThrowTypeError(lua_State* L, int index, const char* expected) {
  throw LuaArgError(index, std::string(expected) + " expected, got " + DescribeValue(L, index));
}

void EnsureStack(lua_State* L, int n) {
  // lua_checkstack reports failure by its result, where luaL_checkstack would raise a Lua error.
  if (!lua_checkstack(L, n)) throw std::runtime_error("Lua stack overflow");
}

bool IsObjectOf(lua_State* L, int index, const void* key) {
  if (lua_type(L, index) != LUA_TUSERDATA) return false;
  // The pushes below would shift a relative index: -1 would then name the metatable.
  index = lua_absindex(L, index);
  if (!lua_getmetatable(L, index)) return false;
  // An unregistered key pushes nil, which equals no metatable, so the answer is false.
  lua_rawgetp(L, LUA_REGISTRYINDEX, key);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

std::string ClassName(lua_State* L, const void* key) {
  std::string name = "object";
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) {
    lua_pushliteral(L, "__name");
    if (lua_rawget(L, -2) == LUA_TSTRING) name = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return name;
}

bool IsClassRegistered(lua_State* L, const void* key) {
  const bool registered = lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE;
  lua_pop(L, 1);
  return registered;
}

void* PushCachedObject(lua_State* L, const void* key, const void* object) {
  // Four slots cover the cache table, the cached value and the two metatables IsObjectOf compares.
  EnsureStack(L, 4);
  PushObjectCache(L);
  // The class is checked too, because one address can stand for objects of different classes, such
  // as a struct and its first member. A mismatch counts as a miss.
  if (lua_rawgetp(L, -1, object) == LUA_TUSERDATA && IsObjectOf(L, -1, key)) {
    lua_remove(L, -2);
    return lua_touserdata(L, -1);
  }
  lua_pop(L, 2);
  return nullptr;
}

void FinishObject(lua_State* L, const void* key, const void* object) {
  // PushCachedObject made room for this.
  lua_rawgetp(L, LUA_REGISTRYINDEX, key);
  lua_setmetatable(L, -2);
  PushObjectCache(L);
  lua_pushvalue(L, -2);
  // Replaces any earlier entry for this address; the userdata itself stays on the stack as the
  // result.
  lua_rawsetp(L, -2, object);
  lua_pop(L, 1);
}

}  // namespace QuonLua::detail

namespace QuonLua {

std::string CallerTraceback() {
  lua_State* L = detail::t_caller;
  if (!L) return std::string();
  // Level 1: the Lua function that called the binding (level 0 is the binding itself).
  luaL_traceback(L, L, nullptr, 1);
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  // Copied before the pop, since the text belongs to the Lua string on the stack.
  std::string traceback(text, size);
  lua_pop(L, 1);
  const detail::StateHandle* handle = detail::HandleOf(L);
  return handle ? detail::WithWholeChunkNames(*handle, std::move(traceback)) : traceback;
}

}  // namespace QuonLua
