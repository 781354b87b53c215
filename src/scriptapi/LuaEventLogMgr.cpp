/*
 * Binds the event reporter in two parts under one Lua name: an instance class with the method
 * EmitEvent, and a static class whose Inst property hands out the single reporter. A script
 * therefore reads Inst first and calls EmitEvent on the result.
 */
#include "LuaEventLogMgr.h"

#include <memory>
#include <string>

#include "EventLogMgr.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaEventLogMgr(QuonLua::LuaEnv& env) {
  using Game::Utils::EventLogMgr;
  QuonLua::LuaClass<EventLogMgr>(env, "Game.Utils.EventLogMgr",
                                 "Reports named events to the event-log server with the device and application "
                                 "facts; nothing is sent in development mode")
      .Method("EmitEvent",
              [](EventLogMgr& self, std::string name, std::optional<std::string> extInfo) {
                // The reporter takes a plain string, so nil and an empty string reach it as the
                // same value.
                self.EmitEvent(name, extInfo.value_or(""));
              },
              {"Posts one event; a failure is logged as an error and dropped",
               {{"name", "the event's name"},
                {"extInfo",
                 "a JSON object whose \"chanel\", \"server\", \"test\" and \"review\" fill the report's "
                 "extra fields; nil or \"\" for none"}}});
  // Inst has a getter and no setter, and is declared never nil.
  QuonLua::LuaStaticClass(env, "Game.Utils.EventLogMgr")
      .Property("Inst", [] { return EventLogMgr::Inst(); },
                {.text = "The single reporter, made on first use", .notNil = true});
}

}  // namespace QuonCore::Api
