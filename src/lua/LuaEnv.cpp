#include "LuaEnv.h"

#include <algorithm>
#include <cstring>

#include "LuaSandbox.h"
#include "LuaWatchdog.h"
#include "engine/core/Log.h"

namespace QuonLua {
namespace {

using detail::StateHandle;

// Swallows logging failures because the callers are Lua callbacks, where an exception would have
// to unwind through the interpreter's own frames.
void LogNoThrow(Engine::LogType type, std::string_view text) noexcept {
  try {
    Engine::Log::Write(type, text, std::string());
  } catch (...) {
  }
}

// Tab-separated like the standard print, without the newline.
int Print(lua_State* L) {
  // The count is read before the buffer is set up, since a growing buffer may keep a value of its
  // own on the stack. Arguments keep their absolute indices meanwhile: print(1, nil) logs "1", a
  // tab and "nil".
  const int count = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) luaL_addchar(&buffer, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  LogNoThrow(Engine::LogType::Log, std::string_view(text, size));
  return 0;
}

// Lua delivers a warning in pieces, so text gathers in the handle until a piece arrives with
// toBeContinued at zero: warn("a", "b") logs one line ending in "ab".
void Warn(void* context, const char* message, int toBeContinued) noexcept {
  auto* handle = static_cast<StateHandle*>(context);
  try {
    // Only a message made of a single piece can be a control message. The empty() test keeps the
    // last piece of warn("x", "@on") as plain text, and unknown controls are dropped silently.
    if (handle->warning.empty() && !toBeContinued && message[0] == '@') {
      if (std::strcmp(message, "@on") == 0) handle->warningsOn = true;
      if (std::strcmp(message, "@off") == 0) handle->warningsOn = false;
      return;
    }
    handle->warning += message;
    if (toBeContinued) return;
    if (handle->warningsOn) Engine::Log::Warning("Lua warning: " + handle->warning);
    // Cleared even while warnings are off, otherwise muted text would prefix the next message and
    // hide a later "@on".
    handle->warning.clear();
  } catch (...) {
  }
}

int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  LogNoThrow(Engine::LogType::Exception, std::string("Lua panic: ") + (message ? message : "?"));
  return 0;  // Lua aborts
}

// Walks a dotted path from the globals; run in protected mode because metamethods may
// raise. Leaves the value, or nothing (nil) when a part is empty, missing or not indexable.
int LookupPath(lua_State* L) {
  size_t size = 0;
  const char* start = lua_tolstring(L, 1, &size);
  const char* end = start + size;
  lua_pushglobaltable(L);
  for (;;) {
    const void* found = std::memchr(start, '.', static_cast<size_t>(end - start));
    const char* dot = found ? static_cast<const char*>(found) : end;
    const int type = lua_type(L, -1);
    // An empty part shows up as dot == start, which covers "", ".a", "a..b" and a trailing dot.
    // Strings are refused although their metatable would let them be indexed.
    if (dot == start || (type != LUA_TTABLE && type != LUA_TUSERDATA)) return 0;
    lua_pushlstring(L, start, static_cast<size_t>(dot - start));
    lua_gettable(L, -2);
    // Dropping the container leaves just the newest value on top for the next round: for
    // "main.Update" the globals give way to main, then main to Update.
    lua_remove(L, -2);
    if (dot == end) return 1;
    start = dot + 1;
  }
}

// Keeps Dispose away while Lua code started from C++ runs; restores the stack top.
class RunningScope {
 public:
  // The top is recorded before the caller pushes anything, so a message handler pushed first sits
  // at base() + 1, the index later given to RunProtected.
  RunningScope(StateHandle& handle, lua_State* L) : handle_(handle), L_(L), base_(lua_gettop(L)) { ++handle_.running; }
  ~RunningScope() {
    lua_settop(L_, base_);
    --handle_.running;
  }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;
  int base() const { return base_; }

 private:
  StateHandle& handle_;
  lua_State* L_;
  int base_;
};

class ModuleSearcher final : public detail::Callable {
 public:
  ModuleSearcher(LuaEnv::ModuleView loader, LuaEnv::ChunkNamer chunkName)
      : Callable("module loader", detail::CallKind::Function),
        loader_(std::move(loader)),
        chunkName_(std::move(chunkName)) {}

  int Call(lua_State* L) override {
    const std::string name = LuaType<std::string>::Check(L, 1);
    const std::optional<std::span<const uint8_t>> chunk = loader_(name);
    if (!chunk) {
      const std::string reason = "no module '" + name + "' in the custom loader";
      lua_pushlstring(L, reason.data(), reason.size());
      return 1;
    }
    const std::string file = chunkName_ ? chunkName_(name) : name;
    if (detail::StateHandle* handle = detail::HandleOf(L)) detail::NoteChunkName(*handle, file);
    const std::string chunkName = "@" + file;
    // Text only: precompiled chunks are not verified by Lua and could crash it.
    if (luaL_loadbufferx(L, reinterpret_cast<const char*>(chunk->data()), chunk->size(), chunkName.c_str(), "t") !=
        LUA_OK) {
      const char* reason = lua_tostring(L, -1);
      throw LuaError("error loading module '" + name + "' from the custom loader:\n\t" + (reason ? reason : "?"));
    }
    lua_pushlstring(L, name.data(), name.size());  // the loader's second argument, as the file searcher passes its path
    return 2;
  }

 private:
  LuaEnv::ModuleView loader_;
  LuaEnv::ChunkNamer chunkName_;
};

// Modules come from package.preload and the loaders added by AddLoader only: the
// standard searchers would run Lua files and native libraries from the search paths
// (the current folder among them) whenever a module is missing from the archive.
void KeepOnlyPreloadSearcher(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  // Clears from the end down so the list stays free of holes, and stops before slot 1, which holds
  // the preload searcher.
  for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i > 1; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  lua_pop(L, 2);
}

}  // namespace

LuaEnv::LuaEnv() : handle_(std::make_shared<StateHandle>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw std::bad_alloc();
  // Coroutines copy this slot from the main thread, so every thread finds the handle.
  *static_cast<StateHandle**>(lua_getextraspace(L)) = handle_.get();
  handle_->L = L;
  handle_->owner = std::this_thread::get_id();
  handle_->alive = true;
  lua_atpanic(L, &Panic);
  lua_setwarnf(L, &Warn, handle_.get());
  LuaSandbox::OpenLibraries(L);
  lua_pushcfunction(L, &Print);
  lua_setglobal(L, "print");
  KeepOnlyPreloadSearcher(L);
  LuaWatchdog::Install(L);
}

void LuaEnv::SetErrorListener(std::function<void(const std::string& message, const std::string& traceback)> listener) {
  detail::ErrorListener() = std::move(listener);
}

LuaEnv::~LuaEnv() { Dispose(); }

lua_State* LuaEnv::Usable(const char* operation) const {
  // A disposed state gives null without logging, and handle_->L is read only once the thread check
  // has passed.
  if (!handle_->alive.load()) return nullptr;
  if (std::this_thread::get_id() != handle_->owner) {
    Engine::Log::Error(std::string("LuaEnv::") + operation + " called off the main thread; ignored");
    return nullptr;
  }
  return handle_->L;
}

void LuaEnv::AddLoader(ModuleLoader loader, ChunkNamer chunkName) {
  if (!loader) return;
  // The copy is held until the next request: the searcher compiles it before that.
  auto held = std::make_shared<std::vector<uint8_t>>();
  AddViewLoader(
      [loader = std::move(loader), held](const std::string& name) -> std::optional<std::span<const uint8_t>> {
        std::optional<std::vector<uint8_t>> bytes = loader(name);
        if (!bytes) return std::nullopt;
        *held = std::move(*bytes);
        return std::span<const uint8_t>(*held);
      },
      std::move(chunkName));
}

void LuaEnv::AddViewLoader(ModuleView loader, ChunkNamer chunkName) {
  lua_State* L = Usable("AddLoader");
  if (!L || !loader) return;
  RunningScope scope(*handle_, L);
  detail::EnsureStack(L, 6);
  lua_pushglobaltable(L);
  lua_pushliteral(L, "package");
  if (lua_rawget(L, -2) != LUA_TTABLE) throw std::logic_error("the package library is missing");
  lua_pushliteral(L, "searchers");
  if (lua_rawget(L, -2) != LUA_TTABLE) throw std::logic_error("package.searchers is missing");
  const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
  const lua_Integer position = std::min<lua_Integer>(2 + addedLoaders_, count + 1);
  for (lua_Integer i = count; i >= position; --i) {
    lua_rawgeti(L, -1, i);
    lua_rawseti(L, -2, i + 1);
  }
  detail::PushCallable(L, std::make_unique<ModuleSearcher>(std::move(loader), std::move(chunkName)));
  lua_rawseti(L, -2, position);
  ++addedLoaders_;
}

LuaResult LuaEnv::DoString(std::string_view chunk, std::string_view chunkName) {
  lua_State* L = Usable("DoString");
  if (!L) return LuaResult::Failed("the Lua runtime is not usable here");
  std::string name;
  // Without a prefix Lua would show the name as [string "chunk"]; "=chunk" makes messages read
  // "chunk:1:".
  if (chunkName.empty() || (chunkName[0] != '=' && chunkName[0] != '@')) name = "=";
  name.append(chunkName);
  RunningScope scope(*handle_, L);
  detail::PushTracebackHandler(L);
  if (luaL_loadbufferx(L, chunk.data(), chunk.size(), name.c_str(), "t") != LUA_OK) {
    const char* reason = lua_tostring(L, -1);
    std::string message = reason ? reason : "cannot load the chunk";
    // Loading only compiles, so there is no call stack to report and the traceback stays empty.
    detail::ReportError(message, std::string());
    return LuaResult::Failed(std::move(message));
  }
  return detail::RunProtected(L, 0, 0, scope.base() + 1);
}

std::string LuaEnv::SyntaxError(std::string_view source, const std::string& chunkName) {
  // A bare state of its own: compiling runs no code, so it needs no library nor sandbox.
  std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), &lua_close);
  if (!L) return "cannot compile " + chunkName + ": out of memory";
  const std::string name = "@" + chunkName;
  if (luaL_loadbufferx(L.get(), source.data(), source.size(), name.c_str(), "t") == LUA_OK) return std::string();
  const char* reason = lua_tostring(L.get(), -1);
  return reason ? reason : "cannot compile " + chunkName;
}

LuaFunction LuaEnv::GetFunction(std::string_view path) {
  lua_State* L = Usable("GetFunction");
  if (!L) return LuaFunction();
  RunningScope scope(*handle_, L);
  detail::PushTracebackHandler(L);
  lua_pushcfunction(L, &LookupPath);
  lua_pushlstring(L, path.data(), path.size());
  // A lookup that returns nothing is padded to nil by the requested single result, so the type
  // test below always has a value to inspect.
  if (!detail::RunProtected(L, 1, 1, scope.base() + 1)) return LuaFunction();
  if (lua_type(L, -1) != LUA_TFUNCTION) return LuaFunction();
  return LuaFunction::FromStack(L, -1);
}

void LuaEnv::Tick() {
  lua_State* L = Usable("Tick");
  if (!L) return;
  std::vector<int> released;
  {
    std::lock_guard<std::mutex> lock(handle_->pendingMutex);
    released.swap(handle_->pendingUnrefs);
  }
  for (int ref : released) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  // The collector already paces itself by allocation; the frame's step adds work for
  // what was allocated since the last one only, so a frame that allocated nothing pays
  // nothing (a fixed step would walk the heap every frame whatever it held).
  const int heapKb = lua_gc(L, LUA_GCCOUNT);
  if (heapKb > tickHeapKb_) {
    RunningScope scope(*handle_, L);  // finalizers run Lua code
    detail::BusyScope busy;
    lua_gc(L, LUA_GCSTEP, heapKb - tickHeapKb_);
  }
  tickHeapKb_ = lua_gc(L, LUA_GCCOUNT);
}

void LuaEnv::Dispose() {
  if (!handle_->alive.load()) return;
  if (std::this_thread::get_id() != handle_->owner) {
    Engine::Log::Error("LuaEnv::Dispose called off the main thread; ignored");
    return;
  }
  if (handle_->running > 0) {
    Engine::Log::Error("LuaEnv::Dispose called while Lua code is running; ignored");
    return;
  }
  lua_State* L = handle_->L;
  handle_->alive = false;  // references go inert before finalizers can reach them
  {
    detail::BusyScope busy;
    lua_close(L);
  }
  handle_->L = nullptr;
  std::lock_guard<std::mutex> lock(handle_->pendingMutex);
  handle_->pendingUnrefs.clear();
}

}  // namespace QuonLua
