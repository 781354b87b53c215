#include "LuaSandbox.h"

#include <initializer_list>
#include <lua.hpp>

#include "QuonSettings.h"

namespace QuonLua {
namespace {

static_assert(QuonSettings::LUA_FULL_LIBRARY == 0 || QuonSettings::LUA_FULL_LIBRARY == 1,
              "LUA_FULL_LIBRARY must be 0 or 1");

void RemoveField(lua_State* L, const char* library, const char* name) {
  if (lua_getglobal(L, library) == LUA_TTABLE) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

// Replaces argument `mode` (1-based) by "t" and calls the original function (upvalue 1)
// with every argument, returning all its results.
int CallTextOnly(lua_State* L, int mode) {
  if (lua_gettop(L) < mode) lua_settop(L, mode);
  lua_pushliteral(L, "t");
  lua_replace(L, mode);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// load(chunk, name, mode, env) and loadfile(name, mode, env) with the mode forced to text.
int LoadText(lua_State* L) { return CallTextOnly(L, 3); }
int LoadFileText(lua_State* L) { return CallTextOnly(L, 2); }

// dofile(name): the standard one loads binary files too.
int DoFileText(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

void WrapGlobal(lua_State* L, const char* name, lua_CFunction wrapper) {
  lua_getglobal(L, name);
  lua_pushcclosure(L, wrapper, 1);
  lua_setglobal(L, name);
}

void Limit(lua_State* L) {
  RemoveField(L, "os", "execute");
  RemoveField(L, "io", "popen");
  RemoveField(L, "package", "loadlib");
  WrapGlobal(L, "load", &LoadText);
  WrapGlobal(L, "loadfile", &LoadFileText);
  lua_pushcfunction(L, &DoFileText);
  lua_setglobal(L, "dofile");
  // A new debug table with the read-only helpers error reports use.
  lua_getglobal(L, "debug");
  lua_createtable(L, 0, 2);
  for (const char* kept : {"traceback", "getinfo"}) {
    lua_getfield(L, -2, kept);
    lua_setfield(L, -2, kept);
  }
  lua_setglobal(L, "debug");
  lua_pop(L, 1);
  // require("debug") reads package.loaded.
  if (lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE) == LUA_TTABLE) {
    lua_getglobal(L, "debug");
    lua_setfield(L, -2, "debug");
  }
  lua_pop(L, 1);
}

}  // namespace

bool LuaSandbox::fullLibrary() { return QuonSettings::LUA_FULL_LIBRARY != 0; }

void LuaSandbox::OpenLibraries(lua_State* L) {
  luaL_openlibs(L);
  if (!fullLibrary()) Limit(L);
}

}  // namespace QuonLua
