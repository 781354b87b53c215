#pragma once
// Ends Lua calls from C++ that do not return: a count hook on every LuaEnv state checks,
// every few thousand instructions, whether the outermost call has run past the limit or
// whether an interruption was asked for, and then raises a Lua error naming the function
// and the line it was at. Lua code that catches that error and goes on is raised again at
// the next check.
//
// Lua switches hooks off inside finalizers and nested message handlers, and a script may
// catch every error: the hook alone cannot end all of them. busySince() lets a watcher on
// another thread see Lua work that outlives the limit and end the process instead.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct lua_State;

namespace QuonLua {

class LuaWatchdog {
 public:
  // The longest one call from C++ may run; zero turns the limit off. Main thread.
  static void SetLimit(std::chrono::milliseconds limit);
  static std::chrono::milliseconds limit();
  // Called on the main thread with the error text when the limit ends a call.
  static void SetOverrunListener(std::function<void(const std::string& message)> listener);

  // Makes the Lua calls in progress now end with an error at their next check; calls
  // started later are not affected. Async-signal-safe, any thread.
  static void Interrupt();

  // Installs the hook on a new state (LuaEnv does this). Coroutines inherit it.
  static void Install(lua_State* L);

  // When the stretch of Lua work the framework is in now began: an outermost call from
  // C++, a collection step or the closing of a state, until it ends; none while no Lua
  // runs. Each stretch has its own start. Any thread.
  static std::optional<std::chrono::steady_clock::time_point> busySince();
};

namespace detail {
// Marks a stretch of Lua work on this thread for LuaWatchdog::busySince(); nests.
class BusyScope {
 public:
  BusyScope();
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};
}  // namespace detail

}  // namespace QuonLua
