#include "LuaWatchdog.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "LuaFunction.h"

namespace QuonLua {
namespace {

// Instructions between two checks: a clock read per check costs well under 1%.
constexpr int kCheckEvery = 10000;

std::atomic<int64_t> g_limitMs{0};
std::atomic<uint64_t> g_interrupts{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "Interrupt must stay async-signal-safe");

// When the stretch of Lua work in progress began, in steady-clock ticks (0: none), and
// how deep this thread is in it.
std::atomic<int64_t> g_busySince{0};
thread_local int t_busyDepth = 0;

void BeginBusy() {
  if (t_busyDepth++ > 0) return;
  g_busySince.store(std::max<int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count()),
                    std::memory_order_relaxed);
}

void EndBusy() {
  if (--t_busyDepth == 0) g_busySince.store(0, std::memory_order_relaxed);
}

std::function<void(const std::string&)>& OverrunListener() {
  static std::function<void(const std::string&)> listener;
  return listener;
}

// The name under which the function on the stack top is a field of a loaded module
// ("spin" for a global, "main.Update"), as Lua's own tracebacks name functions called
// from C. Pops the function.
std::string LoadedName(lua_State* L) {
  std::string found;
  const int function = lua_gettop(L);
  if (lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE) == LUA_TTABLE) {
    lua_pushnil(L);
    while (found.empty() && lua_next(L, -2)) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
        lua_pushnil(L);
        while (found.empty() && lua_next(L, -2)) {
          if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
            const std::string module = lua_tostring(L, -4);
            found = (module == LUA_GNAME ? "" : module + ".") + lua_tostring(L, -2);
          }
          lua_pop(L, 1);
        }
      }
      lua_pop(L, 1);
    }
  }
  lua_settop(L, function - 1);
  return found;
}

// "function 'name' at file.lua:12", "the main chunk at file.lua:3".
std::string Where(lua_State* L, lua_Debug* ar) {
  if (!lua_getinfo(L, "nSlf", ar)) return "an unknown function";
  std::string name = ar->name ? ar->name : "";
  if (name.empty()) {
    name = LoadedName(L);
  } else {
    lua_pop(L, 1);
  }
  std::string what;
  if (ar->what && std::string_view(ar->what) == "main") {
    what = "the main chunk";
  } else if (name.empty()) {
    what = "a function defined at line " + std::to_string(ar->linedefined);
  } else {
    what = "function '" + name + "'";
  }
  return what + " at " + ar->short_src + ":" + std::to_string(ar->currentline);
}

// True with the error message pushed when the running call must end.
bool Check(lua_State* L, lua_Debug* ar) {
  detail::StateHandle* handle = detail::HandleOf(L);
  if (!handle || handle->callDepth == 0) return false;  // finalizers outside any call
  std::string reason;
  if (g_interrupts.load(std::memory_order_relaxed) != handle->callInterrupts) {
    reason = "interrupted";
  } else if (const int64_t limit = g_limitMs.load(std::memory_order_relaxed); limit > 0) {
    const auto ran = std::chrono::steady_clock::now() - handle->callStart;
    if (ran < std::chrono::milliseconds(limit)) return false;
    reason = "ran longer than " + std::to_string(limit) + " ms";
  } else {
    return false;
  }
  const std::string message = "watchdog: Lua call " + reason + " in " + Where(L, ar);
  if (reason != "interrupted") {
    if (auto& listener = OverrunListener()) {
      try {
        listener(message);
      } catch (...) {
      }
    }
  }
  lua_pushlstring(L, message.data(), message.size());
  return true;
}

// Raises outside Check: lua_error does not return, so no C++ object may be alive here.
void Hook(lua_State* L, lua_Debug* ar) {
  if (ar->event == LUA_HOOKCOUNT && Check(L, ar)) lua_error(L);
}

}  // namespace

void LuaWatchdog::SetLimit(std::chrono::milliseconds limit) { g_limitMs.store(std::max<int64_t>(0, limit.count())); }

std::chrono::milliseconds LuaWatchdog::limit() { return std::chrono::milliseconds(g_limitMs.load()); }

void LuaWatchdog::SetOverrunListener(std::function<void(const std::string& message)> listener) {
  OverrunListener() = std::move(listener);
}

void LuaWatchdog::Interrupt() { g_interrupts.fetch_add(1, std::memory_order_relaxed); }

void LuaWatchdog::Install(lua_State* L) { lua_sethook(L, &Hook, LUA_MASKCOUNT, kCheckEvery); }

std::optional<std::chrono::steady_clock::time_point> LuaWatchdog::busySince() {
  const int64_t since = g_busySince.load(std::memory_order_relaxed);
  if (since == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since));
}

namespace detail {

BusyScope::BusyScope() { BeginBusy(); }
BusyScope::~BusyScope() { EndBusy(); }

void EnterCall(StateHandle& handle) {
  BeginBusy();
  if (handle.callDepth++ > 0) return;
  handle.callStart = std::chrono::steady_clock::now();
  handle.callInterrupts = g_interrupts.load(std::memory_order_relaxed);
}

void LeaveCall(StateHandle& handle) {
  --handle.callDepth;
  EndBusy();
}

}  // namespace detail
}  // namespace QuonLua
