#pragma once
// Lua functions held by C++: references that C++ calls later, and callbacks built on them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LuaStack.h"

namespace QuonLua {

// Outcome of running Lua from C++. A failure has already been logged.
class LuaResult {
 public:
  static LuaResult Ok() { return LuaResult(true, std::string()); }
  static LuaResult Failed(std::string error) { return LuaResult(false, std::move(error)); }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // The error message with its Lua location, without the traceback; empty when ok.
  const std::string& error() const { return error_; }

 private:
  LuaResult(bool ok, std::string error) : ok_(ok), error_(std::move(error)) {}
  bool ok_;
  std::string error_;
};

namespace detail {

// What a LuaEnv shares with the references it hands out; outlives the env when they do.
struct StateHandle : std::enable_shared_from_this<StateHandle> {
  lua_State* L = nullptr;  // null once disposed; read and written on the owner thread only
  std::atomic<bool> alive{false};
  std::thread::id owner;
  int running = 0;  // Lua calls from C++ in progress
  std::mutex pendingMutex;
  std::vector<int> pendingUnrefs;  // references released on other threads, freed by Tick
  std::string warning;             // a warning whose pieces are still arriving
  bool warningsOn = true;          // "@off" / "@on" from warn()
  // The outermost call from C++ in progress, for the watchdog (owner thread only).
  int callDepth = 0;
  std::chrono::steady_clock::time_point callStart;
  uint64_t callInterrupts = 0;  // the interruption count when the call began
  // Chunk names too long for Lua's messages, as Lua cuts them ("..." and the tail), with
  // the whole name (owner thread only).
  std::vector<std::pair<std::string, std::string>> cutChunkNames;
};

// The handle of a state created by LuaEnv (any of its coroutines too).
inline StateHandle* HandleOf(lua_State* L) { return *static_cast<StateHandle**>(lua_getextraspace(L)); }

// Notes a chunk name (without its '@') that Lua will cut in its messages.
void NoteChunkName(StateHandle& handle, const std::string& name);
// `text` with every cut chunk name of the state made whole again, so a location always
// names the file.
std::string WithWholeChunkNames(const StateHandle& handle, std::string text);
// Pushes the message handler that appends the Lua traceback to an error message.
void PushTracebackHandler(lua_State* L);
// lua_pcall with the handler at `handlerIndex`; a failure is logged (message as the text,
// traceback as the stack) and its error value popped.
LuaResult RunProtected(lua_State* L, int nargs, int nresults, int handlerIndex);
// The process's listener for reported Lua errors.
std::function<void(const std::string&, const std::string&)>& ErrorListener();
// Logs a Lua error and tells the error listener (LuaEnv::SetErrorListener).
void ReportError(const std::string& message, std::string traceback);
// The watchdog's bookkeeping around each call from C++ (LuaWatchdog.cpp).
void EnterCall(StateHandle& handle);
void LeaveCall(StateHandle& handle);

// One registry reference, shared by the copies of a LuaFunction. May be destroyed on any
// thread: off the owner thread the release waits for the next Tick.
class RefSlot {
 public:
  RefSlot(std::shared_ptr<StateHandle> handle, int ref) : handle_(std::move(handle)), ref_(ref) {}
  ~RefSlot();
  RefSlot(const RefSlot&) = delete;
  RefSlot& operator=(const RefSlot&) = delete;
  StateHandle& handle() const { return *handle_; }
  int ref() const { return ref_; }

 private:
  std::shared_ptr<StateHandle> handle_;
  int ref_;
};

// One protected call from C++: checks the reference may be called here, pushes the
// traceback handler and the function, and restores the stack top when it ends.
class CallScope {
 public:
  CallScope(const RefSlot* slot, int nargs);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  // Null when the call cannot happen; refusal() then says why.
  lua_State* state() const { return L_; }
  LuaResult refusal() const { return LuaResult::Failed(refusal_); }
  // Calls with the `nargs` values pushed after the function; logs a Lua error with its traceback.
  LuaResult Run(int nargs, int nresults);
  // Logs a failure on the C++ side of the call (an argument or result that does not convert).
  LuaResult Fail(const std::string& message);

 private:
  const RefSlot* slot_ = nullptr;
  lua_State* L_ = nullptr;
  int base_ = 0;
  std::string refusal_;
};

}  // namespace detail

// A Lua function held from C++. Copies share one reference, which keeps the function
// alive. Calls run on the main thread only (elsewhere they are refused and logged);
// the object itself may be copied and destroyed on any thread. After LuaEnv::Dispose it
// is inert: it tests false and calls fail without logging.
class LuaFunction {
 public:
  LuaFunction() = default;

  // Takes a reference to the function at `index` of a LuaEnv's state (main thread).
  static LuaFunction FromStack(lua_State* L, int index);

  // Holds a function of a live env.
  explicit operator bool() const { return slot_ && slot_->handle().alive.load(); }

  // Calls in protected mode, dropping results. Lua errors are logged with the traceback
  // and returned, never thrown.
  LuaResult Call() const;
  LuaResult Call(float arg) const;
  template <class... Args>
  LuaResult Call(const Args&... args) const;

  // Calls and converts the first result; none when the call fails or the result is not
  // an R (both logged).
  template <class R, class... Args>
  std::optional<R> Invoke(const Args&... args) const;

  // Pushes the function, or nil when empty, inert or of another env.
  void Push(lua_State* L) const;

 private:
  explicit LuaFunction(std::shared_ptr<const detail::RefSlot> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<const detail::RefSlot> slot_;
};

template <class... Args>
LuaResult LuaFunction::Call(const Args&... args) const {
  detail::CallScope scope(slot_.get(), static_cast<int>(sizeof...(Args)));
  lua_State* L = scope.state();
  if (!L) return scope.refusal();
  try {
    (::QuonLua::Push(L, args), ...);
  } catch (const std::exception& e) {
    return scope.Fail(e.what());
  }
  return scope.Run(static_cast<int>(sizeof...(Args)), 0);
}

template <class R, class... Args>
std::optional<R> LuaFunction::Invoke(const Args&... args) const {
  static_assert(!std::is_same_v<R, std::string_view>, "a view would outlive the Lua value");
  detail::CallScope scope(slot_.get(), static_cast<int>(sizeof...(Args)));
  lua_State* L = scope.state();
  if (!L) return std::nullopt;
  try {
    (::QuonLua::Push(L, args), ...);
  } catch (const std::exception& e) {
    scope.Fail(e.what());
    return std::nullopt;
  }
  if (!scope.Run(static_cast<int>(sizeof...(Args)), 1)) return std::nullopt;
  try {
    return LuaType<R>::Check(L, -1);
  } catch (const std::exception& e) {
    scope.Fail(std::string("bad result (") + e.what() + ")");
    return std::nullopt;
  }
}

// nil is the empty function.
template <>
struct LuaType<LuaFunction> {
  static LuaFunction Check(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return LuaFunction();
    if (lua_type(L, index) != LUA_TFUNCTION) detail::ThrowTypeError(L, index, "function");
    return LuaFunction::FromStack(L, index);
  }
  static int Push(lua_State* L, const LuaFunction& value) {
    value.Push(L);
    return 1;
  }
};

namespace detail {
template <class Sig>
struct CallbackMaker;
template <class R, class... A>
struct CallbackMaker<R(A...)> {
  static std::function<R(A...)> Make(LuaFunction function) {
    if (!function) return {};
    return [function = std::move(function)](A... args) -> R {
      if constexpr (std::is_void_v<R>) {
        function.Call(args...);
      } else {
        return function.Invoke<R>(args...).value_or(R{});
      }
    };
  }
};
}  // namespace detail

// A callback for C++ code that knows nothing of Lua: each call is a protected Lua call
// (main thread only) whose errors are logged; a failed call returns R{}. An empty or
// inert function gives an empty std::function. The callback keeps the Lua function alive
// until it is destroyed or the env is disposed.
template <class Sig>
std::function<Sig> MakeCallback(LuaFunction function) {
  return detail::CallbackMaker<Sig>::Make(std::move(function));
}

}  // namespace QuonLua
