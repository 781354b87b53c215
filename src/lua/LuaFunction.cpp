/*
 * Runs referenced Lua functions from C++ and turns their errors into logged results. A LuaFunction
 * shares a RefSlot that owns one registry reference; each call builds a CallScope, which checks
 * that slot, pushes the handler and function, and hands over to RunProtected. Failures there are
 * split into message and traceback, get their cut chunk names restored, and go to the log and then
 * the listener. StateHandle is the shared state: its alive flag, owner thread and running count
 * decide whether a call or release may touch Lua.
 */
#include "LuaFunction.h"

#include "engine/core/Log.h"

namespace QuonLua {
namespace detail {
namespace {

// Runs at the point of the error, before the stack unwinds, so the failing frames can still be
// listed. Level 1 leaves the handler itself out of the traceback.
int Traceback(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
      message = lua_tostring(L, -1);
    } else {
      message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
  }
  luaL_traceback(L, L, message, 1);
  return 1;
}

}  // namespace

void NoteChunkName(StateHandle& handle, const std::string& name) {
  // Lua keeps a file name of up to LUA_IDSIZE - 1 characters, else "..." and its tail.
  constexpr size_t kKept = LUA_IDSIZE - 1;
  if (name.size() <= kKept) return;
  // With a LUA_IDSIZE of 60, a 70-character name becomes "..." plus its last 56 characters, 59 in
  // all. This must match Lua's own cutting or the later search finds nothing.
  std::string cut = "..." + name.substr(name.size() - (kKept - 3));
  for (auto& known : handle.cutChunkNames) {
    if (known.first != cut) continue;
    if (known.second != name) known.second = cut;  // two files with one tail: left cut, not guessed
    return;
  }
  handle.cutChunkNames.emplace_back(std::move(cut), name);
}

std::string WithWholeChunkNames(const StateHandle& handle, std::string text) {
  for (const auto& [cut, whole] : handle.cutChunkNames) {
    // The search resumes after the inserted name, so a whole name that contains its own cut form
    // is not expanded again.
    for (size_t at = text.find(cut); at != std::string::npos; at = text.find(cut, at + whole.size())) {
      text.replace(at, cut.size(), whole);
    }
  }
  return text;
}

void PushTracebackHandler(lua_State* L) { lua_pushcfunction(L, &Traceback); }

std::function<void(const std::string&, const std::string&)>& ErrorListener() {
  static std::function<void(const std::string&, const std::string&)> listener;
  return listener;
}

void ReportError(const std::string& message, std::string traceback) {
  Engine::Log::Write(Engine::LogType::Error, message, traceback);
  if (auto& listener = ErrorListener()) listener(message, traceback);
}

// `handlerIndex` must lie below the function, since lua_pcall removes the function and its
// arguments.
LuaResult RunProtected(lua_State* L, int nargs, int nresults, int handlerIndex) {
  StateHandle& handle = *HandleOf(L);
  EnterCall(handle);
  const int status = lua_pcall(L, nargs, nresults, handlerIndex);
  LeaveCall(handle);
  if (status == LUA_OK) return LuaResult::Ok();
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  std::string message = text ? std::string(text, size) : std::string("(error object is not a string)");
  lua_pop(L, 1);
  std::string traceback;
  // "boom\nstack traceback:\n\t..." splits into "boom" and a traceback without the leading
  // newline. Without that marker the traceback stays empty.
  if (const size_t at = message.find("\nstack traceback:"); at != std::string::npos) {
    traceback = message.substr(at + 1);
    message.resize(at);
  }
  message = WithWholeChunkNames(handle, std::move(message));
  traceback = WithWholeChunkNames(handle, std::move(traceback));
  ReportError(message, std::move(traceback));
  return LuaResult::Failed(std::move(message));
}

RefSlot::~RefSlot() {
  // Once the state is disposed there is no registry left to release into.
  if (ref_ == LUA_NOREF || ref_ == LUA_REFNIL || !handle_->alive.load()) return;
  if (std::this_thread::get_id() == handle_->owner) {
    luaL_unref(handle_->L, LUA_REGISTRYINDEX, ref_);
    return;
  }
  std::lock_guard<std::mutex> lock(handle_->pendingMutex);
  handle_->pendingUnrefs.push_back(ref_);
}

CallScope::CallScope(const RefSlot* slot, int nargs) : slot_(slot) {
  if (!slot) {
    refusal_ = "no Lua function";
    return;
  }
  StateHandle& handle = slot->handle();
  if (!handle.alive.load()) {
    refusal_ = "the Lua runtime has been disposed";
    return;
  }
  if (std::this_thread::get_id() != handle.owner) {
    // Reading handle.L here would already race; refuse before touching the state.
    refusal_ = "Lua function called off the main thread; the call was dropped";
    Engine::Log::Error(refusal_);
    return;
  }
  lua_State* L = handle.L;
  if (!lua_checkstack(L, nargs + 4)) {
    refusal_ = "Lua stack overflow";
    Engine::Log::Error(refusal_);
    return;
  }
  // Set only after every check has passed, so a null L_ tells the destructor there is nothing to
  // undo. With a stack top of 3, the handler lands at 4, which is base_ + 1, the function at 5 and
  // the arguments from 6.
  L_ = L;
  base_ = lua_gettop(L);
  ++handle.running;
  PushTracebackHandler(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot->ref());
}

CallScope::~CallScope() {
  if (!L_) return;
  lua_settop(L_, base_);
  --slot_->handle().running;
}

LuaResult CallScope::Run(int nargs, int nresults) { return RunProtected(L_, nargs, nresults, base_ + 1); }

LuaResult CallScope::Fail(const std::string& message) {
  // The function is pushed afresh because Run may already have consumed the first copy; ">S" pops
  // this one.
  lua_rawgeti(L_, LUA_REGISTRYINDEX, slot_->ref());
  lua_Debug ar;
  std::string where;
  if (lua_getinfo(L_, ">S", &ar)) {
    where = std::string(" (function at ") + ar.short_src + ":" + std::to_string(ar.linedefined) + ")";
  }
  const std::string text = "Lua call: " + message + where;
  Engine::Log::Error(text);
  return LuaResult::Failed(text);
}

}  // namespace detail

LuaFunction LuaFunction::FromStack(lua_State* L, int index) {
  detail::StateHandle* handle = detail::HandleOf(L);
  if (!handle) throw std::logic_error("not a LuaEnv state");
  // luaL_ref pops what it stores, so a copy keeps the caller's stack unchanged.
  lua_pushvalue(L, index);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  try {
    return LuaFunction(std::make_shared<const detail::RefSlot>(handle->shared_from_this(), ref));
  } catch (...) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    throw;
  }
}

LuaResult LuaFunction::Call() const {
  detail::CallScope scope(slot_.get(), 0);
  if (!scope.state()) return scope.refusal();
  return scope.Run(0, 0);
}

LuaResult LuaFunction::Call(float arg) const {
  detail::CallScope scope(slot_.get(), 1);
  lua_State* L = scope.state();
  if (!L) return scope.refusal();
  lua_pushnumber(L, static_cast<lua_Number>(arg));
  return scope.Run(1, 0);
}

void LuaFunction::Push(lua_State* L) const {
  // A reference number only has meaning in its own state's registry; in another state it could
  // name an unrelated value. Coroutines share the handle and pass.
  if (!slot_ || !slot_->handle().alive.load() || detail::HandleOf(L) != &slot_->handle()) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref());
}

}  // namespace QuonLua
