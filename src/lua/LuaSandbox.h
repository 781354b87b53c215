#pragma once
// What of Lua's standard library game scripts get. Scripts come from downloaded archives,
// so by default they cannot start a process (os.execute, io.popen), load a native library
// (package.loadlib) or load precompiled chunks, which Lua does not verify and which can
// crash it (load, loadfile and dofile take text only). Of the debug library only
// traceback and getinfo remain: the rest could remove the watchdog's hook (sethook) or
// break the bindings' type checks (setmetatable on a userdata, getregistry, setupvalue).
// The build-time setting LUA_FULL_LIBRARY = 1 keeps the whole library (docs/settings.md).
struct lua_State;

namespace QuonLua {

class LuaSandbox {
 public:
  static bool fullLibrary();
  // Opens the standard libraries into a new state and takes away what the setting
  // does not allow.
  static void OpenLibraries(lua_State* L);
};

}  // namespace QuonLua
