#include "LuaDebuger.h"

#include <memory>
#include <optional>
#include <string>

#include "diagnostics/Debuger.h"
#include "diagnostics/LOGLEVEL.h"
#include "engine/core/GameObject.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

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
      .Function("LogWarning", [](std::string msg, GameObjectPtr context) { Debuger::LogWarning(msg, context.get()); })
      .Function("LogError", [](std::string msg, GameObjectPtr context) { Debuger::LogError(msg, context.get()); })
      .Function("BeginTimeRecord", [](std::string tag) { Debuger::BeginTimeRecord(tag); })
      .Function("EndTimeRecord", [](std::string tag) { Debuger::EndTimeRecord(tag); })
      .Function("GetObjectPath", [](GameObjectPtr go) { return Debuger::GetObjectPath(go.get()); })
      .Function("BeginSample", [](std::string name, GameObjectPtr go) { Debuger::BeginSample(name, go.get()); })
      .Function("EndSample", [] { Debuger::EndSample(); })
      .Function("LogStack", [] { Debuger::LogStack(); });
}

}  // namespace QuonCore::Api
