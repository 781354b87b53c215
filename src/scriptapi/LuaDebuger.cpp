#include "LuaDebuger.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/Debuger.h"
#include "diagnostics/LOGLEVEL.h"
#include "engine/core/GameObject.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {
namespace {

// The frame lines of a Lua traceback, outermost first.
std::vector<std::string> LuaFrames(std::string_view traceback) {
  std::vector<std::string> frames;
  size_t start = traceback.find('\n');  // past "stack traceback:"
  while (start != std::string_view::npos) {
    const size_t end = traceback.find('\n', start + 1);
    std::string_view line = traceback.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    if (!line.empty() && line.front() == '\t') line.remove_prefix(1);
    if (!line.empty()) frames.emplace_back(line);
    start = end;
  }
  return {frames.rbegin(), frames.rend()};
}

}  // namespace

void RegisterLuaDebuger(QuonLua::LuaEnv& env) {
  using Util::Debuger;
  using GameObjectPtr = std::shared_ptr<Engine::GameObject>;
  QuonLua::LuaEnum<Util::LOGLEVEL>(env, "LOGLEVEL")
      .Value("NO", Util::LOGLEVEL::NO)
      .Value("INFO", Util::LOGLEVEL::INFO)
      .Value("WARN", Util::LOGLEVEL::WARN)
      .Value("ERROR", Util::LOGLEVEL::ERROR);
  // Every context argument is an optional scene object the message or sample is linked to.
  QuonLua::LuaStaticClass(env, "QuonCore.Util.Debuger")
      .Constant("LEVEL_LOG", Debuger::LEVEL_LOG)
      .Constant("LEVEL_WARNING", Debuger::LEVEL_WARNING)
      .Constant("LEVEL_ERROR", Debuger::LEVEL_ERROR)
      .Constant("LEVEL_EXCEPTION", Debuger::LEVEL_EXCEPTION)
      .Property(
          "level", [] { return Debuger::level(); }, [](int32_t value) { Debuger::set_level(value); })
      .Function("Log", [](std::string msg, GameObjectPtr context) { Debuger::Log(msg, context.get()); })
      // Warnings and errors carry the script's traceback: the C++ stack would only show
      // the binding.
      .Function("LogWarning",
                [](std::string msg, GameObjectPtr context) {
                  Debuger::LogWarning(msg, QuonLua::CallerTraceback(), context.get());
                })
      .Function("LogError",
                [](std::string msg, GameObjectPtr context) {
                  Debuger::LogError(msg, QuonLua::CallerTraceback(), context.get());
                })
      .Function("BeginTimeRecord", [](std::string tag) { Debuger::BeginTimeRecord(tag); })
      .Function("EndTimeRecord", [](std::string tag) { Debuger::EndTimeRecord(tag); })
      .Function("GetObjectPath", [](GameObjectPtr go) { return Debuger::GetObjectPath(go.get()); })
      .Function("BeginSample", [](std::string name, GameObjectPtr go) { Debuger::BeginSample(name, go.get()); })
      .Function("EndSample", [] { Debuger::EndSample(); })
      .Function("LogStack", [] { Debuger::LogStack(LuaFrames(QuonLua::CallerTraceback())); });
}

}  // namespace QuonCore::Api
