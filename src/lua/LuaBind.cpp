#include "LuaBind.h"

#include <algorithm>
#include <stdexcept>

namespace QuonLua {
namespace detail {
namespace {

// Hidden fields of a bound metatable, and of a static class's property metatable.
constexpr const char* kMethods = ".methods";
constexpr const char* kGetters = ".getters";
constexpr const char* kSetters = ".setters";

// Sets the stack top to `top` when the scope ends, by return or by exception, so the
// values a helper consumes are popped either way.
class StackTop {
 public:
  StackTop(lua_State* L, int top) : L_(L), top_(top) {}
  ~StackTop() { lua_settop(L_, top_); }
  StackTop(const StackTop&) = delete;
  StackTop& operator=(const StackTop&) = delete;

 private:
  lua_State* L_;
  int top_;
};

void RawSetField(lua_State* L, int table, const char* name) {
  table = lua_absindex(L, table);
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, table);
}

int RawGetField(lua_State* L, int table, const char* name) {
  table = lua_absindex(L, table);
  lua_pushstring(L, name);
  return lua_rawget(L, table);
}

// Pushes table[name], creating an empty table there when absent.
void PushSubTable(lua_State* L, int table, const char* name) {
  table = lua_absindex(L, table);
  if (RawGetField(L, table, name) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  RawSetField(L, table, name);
}

void PushKeyText(lua_State* L, int index) { luaL_tolstring(L, index, nullptr); }

// The C functions below run only Lua code paths (getters and setters are gated
// closures), so Lua errors may pass through them.

// __index of objects. Upvalues: methods, getters.
int IndexObject(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TNIL) return 0;
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

// __newindex of objects. Upvalues: setters, getters, class name.
int NewIndexObject(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
  }
  lua_pushvalue(L, 2);
  const bool readOnly = lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL;
  PushKeyText(L, 2);
  const char* key = lua_tostring(L, -1);
  const char* owner = lua_tostring(L, lua_upvalueindex(3));
  if (readOnly) return luaL_error(L, "property '%s' of %s is read-only", key, owner);
  return luaL_error(L, "%s has no property '%s'", owner, key);
}

// __index of a static class's table. Upvalue: getters.
int IndexStatic(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) return 0;
  lua_call(L, 0, 1);
  return 1;
}

// __newindex of a static class's table. Upvalues: setters, getters, table path. Keys
// that are not properties are stored as in any table.
int NewIndexStatic(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
    PushKeyText(L, 2);
    return luaL_error(L, "property '%s' of %s is read-only", lua_tostring(L, -1), lua_tostring(L, lua_upvalueindex(3)));
  }
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// Pushes the property metatable of the static table at `table`, creating it on first use.
void PushStaticMeta(lua_State* L, int table, std::string_view path) {
  table = lua_absindex(L, table);
  if (lua_getmetatable(L, table)) {
    if (RawGetField(L, -1, kGetters) == LUA_TTABLE) {
      lua_pop(L, 1);
      return;
    }
    throw std::invalid_argument(std::string(path) + " already has a metatable of its own");
  }
  lua_newtable(L);
  const int meta = lua_gettop(L);
  PushSubTable(L, meta, kGetters);
  PushSubTable(L, meta, kSetters);
  // __index(getters)
  lua_pushvalue(L, -2);
  lua_pushcclosure(L, &IndexStatic, 1);
  RawSetField(L, meta, "__index");
  // __newindex(setters, getters, path)
  lua_pushvalue(L, -1);
  lua_pushvalue(L, -3);
  lua_pushlstring(L, path.data(), path.size());
  lua_pushcclosure(L, &NewIndexStatic, 3);
  RawSetField(L, meta, "__newindex");
  lua_pop(L, 2);
  lua_pushvalue(L, meta);
  lua_setmetatable(L, table);
}

}  // namespace

lua_State* RequireState(LuaEnv& env) {
  lua_State* L = env.state();
  if (!L) throw std::logic_error("binding to a disposed LuaEnv");
  return L;
}

void PushNamespace(lua_State* L, std::string_view path) {
  EnsureStack(L, 4);
  const int top = lua_gettop(L);
  lua_pushglobaltable(L);
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    const std::string_view part =
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) {
      lua_settop(L, top);
      throw std::invalid_argument("bad Lua path '" + std::string(path) + "'");
    }
    lua_pushlstring(L, part.data(), part.size());
    const int type = lua_rawget(L, -2);
    if (type == LUA_TNIL) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    } else if (type != LUA_TTABLE) {
      lua_settop(L, top);
      std::string message(path.substr(0, dot));
      message.append(" is not a table");
      throw std::invalid_argument(message);
    }
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

void SetInNamespace(lua_State* L, std::string_view path, std::string_view name) {
  StackTop restore(L, lua_gettop(L) - 1);
  PushNamespace(L, path);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
}

void AddStaticProperty(lua_State* L, std::string_view path, std::string_view name, bool hasSetter) {
  const int top = lua_gettop(L);
  StackTop restore(L, top - (hasSetter ? 2 : 1));
  const int getter = hasSetter ? top - 1 : top;
  PushNamespace(L, path);
  const int table = lua_gettop(L);
  // A raw field of that name would hide the property.
  lua_pushlstring(L, name.data(), name.size());
  lua_pushnil(L);
  lua_rawset(L, table);
  PushStaticMeta(L, table, path);
  const int meta = lua_gettop(L);
  RawGetField(L, meta, kGetters);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, getter);
  lua_rawset(L, -3);
  RawGetField(L, meta, kSetters);
  lua_pushlstring(L, name.data(), name.size());
  if (hasSetter) {
    lua_pushvalue(L, top);
  } else {
    lua_pushnil(L);
  }
  lua_rawset(L, -3);
}

void RegisterClass(lua_State* L, const void* key, std::string_view path, lua_CFunction collect) {
  StackTop restore(L, lua_gettop(L));
  EnsureStack(L, 8);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  const int meta = lua_gettop(L);
  lua_pushlstring(L, path.data(), path.size());
  RawSetField(L, meta, "__name");
  lua_pushcfunction(L, collect);
  RawSetField(L, meta, "__gc");
  PushSubTable(L, meta, kMethods);
  PushSubTable(L, meta, kGetters);
  PushSubTable(L, meta, kSetters);
  // __index(methods, getters)
  lua_pushvalue(L, -3);
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, &IndexObject, 2);
  RawSetField(L, meta, "__index");
  // __newindex(setters, getters, name)
  lua_pushvalue(L, -1);
  lua_pushvalue(L, -3);
  lua_pushlstring(L, path.data(), path.size());
  lua_pushcclosure(L, &NewIndexObject, 3);
  RawSetField(L, meta, "__newindex");
  lua_pushvalue(L, meta);
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

void AddMember(lua_State* L, const void* key, MemberTable table, std::string_view name) {
  const int top = lua_gettop(L);
  StackTop restore(L, top - 1);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) != LUA_TTABLE) throw std::logic_error("class is not registered");
  const char* field = table == MemberTable::Methods ? kMethods : table == MemberTable::Getters ? kGetters : kSetters;
  RawGetField(L, -1, field);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, top);
  lua_rawset(L, -3);
}

namespace {
// A function type or a union outside any brackets would take a suffix as its own part.
bool NeedsParentheses(const std::string& text) {
  if (text.starts_with("fun(")) return true;
  int depth = 0;
  for (const char c : text) {
    if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
    if (c == '|' && depth == 0) return true;
  }
  return false;
}
}  // namespace

std::string NilableText(std::string text) {
  if (text.ends_with('?') || text == "any") return text;
  return NeedsParentheses(text) ? "(" + text + ")?" : text + "?";
}

std::string ArrayText(std::string text) {
  return text.ends_with('?') || NeedsParentheses(text) ? "(" + text + ")[]" : text + "[]";
}

std::vector<std::string> ParamNames(const LuaDoc& doc) {
  std::vector<std::string> names;
  for (size_t i = 0; i < doc.params.size(); ++i) {
    // A position the declared forms name differently gets no name in errors.
    const bool agreed = std::all_of(doc.overloads.begin(), doc.overloads.end(), [&](const LuaOverload& o) {
      return i < o.params.size() && o.params[i].name == doc.params[i].name;
    });
    names.push_back(agreed ? doc.params[i].name : std::string());
  }
  return names;
}

void ThrowTooManyArguments(CallKind kind, int slots, int given, int index) {
  // A method's object is not one of the arguments the caller counts.
  const int self = kind == CallKind::Method ? 1 : 0;
  const int expected = slots - self;
  throw LuaArgError(index, "at most " + std::to_string(expected) + (expected == 1 ? " argument" : " arguments") +
                               " expected, got " + std::to_string(given - self));
}

}  // namespace detail

LuaStaticClass::LuaStaticClass(LuaEnv& env, std::string_view path, std::string_view text)
    : L_(detail::RequireState(env)), path_(path), api_(env.api()) {
  detail::PushNamespace(L_, path_);
  lua_pop(L_, 1);
  api_.AddTable(path_);
  api_.Describe(path_, text);
}

}  // namespace QuonLua
