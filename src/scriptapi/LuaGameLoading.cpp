/*
 * Lets scripts drive the loading screen and put a Lua table in its place. A call such as
 * GameLoading.SetProgressBar(0.5, 2) goes to the facade, from there to the current executor, and
 * for a script's executor on to t.SetProgressBar(t, 0.5, 2). LuaGameLoading is that bridge: it
 * holds one Lua function per method, each built once in the constructor and bound to the table and
 * a method name.
 */
#include "LuaGameLoading.h"

#include <memory>
#include <string>

#include "lua/LuaBind.h"
#include "update/GameLoading.h"

namespace QuonCore::Api {
namespace {

// A loading screen run by a script: each call becomes `executor:Method(...)`, the method
// looked up when called, so a table may gain or change methods later; a missing method
// does nothing and a raising one is logged.
class LuaGameLoading final : public IGameLoading {
 public:
  // table must be an absolute stack index, since Method pushes values above it and then reads it
  // again. Each Method call leaves the stack as it found it, so the same index serves all seven.
  explicit LuaGameLoading(lua_State* L, int table)
      : show_(Method(L, table, "Show")),
        hide_(Method(L, table, "Hide")),
        setVersion_(Method(L, table, "SetVersion")),
        setVersion2_(Method(L, table, "SetVersion2")),
        setTips_(Method(L, table, "SetTips")),
        setProgressBar_(Method(L, table, "SetProgressBar")),
        update_(Method(L, table, "Update")) {}

  // The overrides pass their arguments on and ignore whatever the script's method returns.
  void Show() override { show_.Call(); }
  void Hide() override { hide_.Call(); }
  void SetVersion(const std::string& version) override { setVersion_.Call(version); }
  void SetVersion2(const std::string& version) override { setVersion2_.Call(version); }
  void SetTips(const std::string& tips) override { setTips_.Call(tips); }
  void SetProgressBar(float value, float duration) override { setProgressBar_.Call(value, duration); }
  void Update() override { update_.Call(); }

 private:
  // function(...) local f = t[name] if f then return f(t, ...) end end, as a held function.
  static QuonLua::LuaFunction Method(lua_State* L, int table, const char* name) {
    // The outer chunk takes the table and the name and returns the forwarding function, which
    // keeps both as upvalues. The lookup t[name] sits inside the inner function, which is what
    // makes later changes to the table count.
    static constexpr char kBinder[] =
        "local t, name = ... return function(...) local f = t[name] if f then return f(t, ...) end end";
    // Three slots are needed at the peak: the chunk, the table and the name.
    QuonLua::detail::EnsureStack(L, 3);
    // The size leaves out the closing zero of the array. The leading "=" makes Lua show the
    // chunk's name as written in messages.
    if (luaL_loadbuffer(L, kBinder, sizeof(kBinder) - 1, "=GameLoading") != LUA_OK) {
      // The error message is taken off before throwing, so the stack stays balanced on this path
      // too.
      lua_pop(L, 1);
      throw std::runtime_error("cannot build the executor's methods");
    }
    lua_pushvalue(L, table);
    lua_pushstring(L, name);
    // Two arguments are used up and one result, the forwarding function, is left on top.
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
      lua_pop(L, 1);
      throw std::runtime_error("cannot build the executor's methods");
    }
    // The held function is made while the value is still on the stack; only then is the value
    // popped.
    QuonLua::LuaFunction method = QuonLua::LuaFunction::FromStack(L, -1);
    lua_pop(L, 1);
    return method;
  }

  // The table stays alive as long as these functions are held, as each has it as an upvalue, so
  // the script need not keep its own reference.
  QuonLua::LuaFunction show_, hide_, setVersion_, setVersion2_, setTips_, setProgressBar_, update_;
};

}  // namespace

void RegisterLuaGameLoading(QuonLua::LuaEnv& env) {
  const char* const kForward = "; nothing without an executor";
  QuonLua::LuaStaticClass(env, "GameLoading",
                          "The loading screen: each call forwards to the executor, the built-in launch screen "
                          "unless a script sets its own")
      .Function("SetExecutor",
                [](lua_State* L) {
                  // This function reads the raw stack, so it checks the number and type of its
                  // arguments itself.
                  const int given = lua_gettop(L);
                  if (given > 1)
                    throw QuonLua::LuaArgError(2, "at most 1 argument expected, got " + std::to_string(given));
                  // No argument counts as nil and removes the executor as well.
                  if (lua_isnoneornil(L, 1)) return GameLoading::SetExecutor(nullptr);
                  if (lua_type(L, 1) != LUA_TTABLE) QuonLua::detail::ThrowTypeError(L, 1, "table");
                  // The new executor is complete before the old one is replaced; if building it
                  // throws, the old one stays in place.
                  GameLoading::SetExecutor(std::make_shared<LuaGameLoading>(L, 1));
                },
                {"Replaces the executor; nil removes it, so the calls do nothing",
                 {{"executor",
                   "a table with any of Show, Hide, SetVersion(version), SetVersion2(version), SetTips(tips), "
                   "SetProgressBar(value, duration) and Update, called as methods, looked up at each call",
                   "table?"}}})
      .Function("Show", &GameLoading::Show, {std::string("Shows the screen") + kForward})
      .Function("Hide", &GameLoading::Hide, {std::string("Hides the screen") + kForward})
      .Function("SetVersion", &GameLoading::SetVersion,
                {std::string("Sets the first version text") + kForward, {{"version"}}})
      .Function("SetVersion2", &GameLoading::SetVersion2,
                {std::string("Sets the second version text") + kForward, {{"version"}}})
      .Function("SetTips", &GameLoading::SetTips, {std::string("Sets the tip line") + kForward, {{"tips"}}})
      .Function("SetProgressBar", &GameLoading::SetProgressBar,
                {std::string("Drives the progress bar") + kForward,
                 {{"value", "the progress, 0 to 1 (the built-in screen ignores it)"},
                  {"duration", "seconds to fill the bar from empty; 0 stops it where it is"}}})
      .Function("Update", &GameLoading::Update,
                {std::string("Advances the screen's animation; the launch calls it every frame") + kForward});
}

}  // namespace QuonCore::Api
