#pragma once
// The embedded Lua 5.4 runtime of the game.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LuaApiRegistry.h"
#include "LuaFunction.h"

namespace QuonLua {

// One Lua state with the standard libraries that LuaSandbox allows, guarded by
// LuaWatchdog. Lua's `print` writes to the engine log at Log level and Lua warnings at
// Warning level. Every member
// is for the main thread (the creating thread) only; calls from elsewhere are refused
// and logged. Lua errors never propagate out of these calls: they are logged with the
// traceback and returned.
class LuaEnv {
 public:
  // The chunk's bytes for a module name, or none to let the other searchers try.
  using ModuleLoader = std::function<std::optional<std::vector<uint8_t>>(const std::string& moduleName)>;
  // The same without a copy: bytes owned by the source, read only until the call returns
  // control to Lua (the chunk is compiled before that).
  using ModuleView = std::function<std::optional<std::span<const uint8_t>>(const std::string& moduleName)>;

  LuaEnv();
  ~LuaEnv();  // Dispose()
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // The name a module's chunk is known by in error messages and tracebacks: the file it
  // came from, so "game/bad.lua:4:" leads an editor to the line.
  using ChunkNamer = std::function<std::string(const std::string& moduleName)>;

  // Called with each Lua error reported by any state of the process (a failed chunk, a
  // failed call from C++), after it is logged; `traceback` is its Lua traceback ("stack
  // traceback:\n\t..."), empty when there is none. Main thread.
  static void SetErrorListener(std::function<void(const std::string& message, const std::string& traceback)> listener);

  // Adds a searcher for `require`, tried after package.preload and the loaders added
  // before it. There are no other searchers: the standard file and native searchers
  // are removed, so a module no loader has is not found. The chunk is loaded as text named
  // "@" + chunkName(moduleName) (the module name itself without a namer); a C++
  // exception from the loader becomes the require's Lua error. The state owns the loader
  // until Dispose. Does nothing once disposed.
  void AddLoader(ModuleLoader loader, ChunkNamer chunkName = {});
  // AddLoader for a source that lends its bytes (an archive in memory).
  void AddViewLoader(ModuleView loader, ChunkNamer chunkName = {});

  // Loads the text `chunk` and runs it. A name that does not start with '=' or '@' is
  // shown as given ("chunk:1: ...").
  LuaResult DoString(std::string_view chunk, std::string_view chunkName = "chunk");

  // Compiles `source` as a text chunk named "@" + chunkName without running it: the
  // compiler's message ("FILE:LINE: ...") when it does not compile, else empty. Any thread.
  static std::string SyntaxError(std::string_view source, const std::string& chunkName);

  // The function at a dotted path of globals ("main.Update"). Empty when a part is
  // missing or not indexable or the value is not a function; an error raised by a
  // metamethod on the way is logged and also gives empty.
  LuaFunction GetFunction(std::string_view path);

  // Per-frame maintenance: frees references released on other threads, then an
  // incremental garbage-collection step as large as what the state allocated since the
  // last Tick (none when its heap did not grow).
  void Tick();

  // Closes the state: finalizers run and bound objects are released by Lua. References
  // held by C++ become inert first. Safe to call twice; refused (logged) while Lua code
  // started from C++ is running.
  void Dispose();
  bool IsDisposed() const { return !handle_->alive.load(); }

  // The raw state, for the binding helpers; null once disposed.
  lua_State* state() const { return handle_->alive.load() ? handle_->L : nullptr; }

  // What the binding helpers registered into this state (LuaBind.h).
  LuaApiRegistry& api() { return api_; }
  const LuaApiRegistry& api() const { return api_; }

 private:
  // The state when it may be used from this thread; logs `operation` when refused off-thread.
  lua_State* Usable(const char* operation) const;

  std::shared_ptr<detail::StateHandle> handle_;
  int addedLoaders_ = 0;
  int tickHeapKb_ = 0;  // the heap's size in KB after the last Tick
  LuaApiRegistry api_;
};

}  // namespace QuonLua
