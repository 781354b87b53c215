#include "LuaEventLogMgr.h"

#include <memory>
#include <string>

#include "EventLogMgr.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaEventLogMgr(QuonLua::LuaEnv& env) {
  using Game::Utils::EventLogMgr;
  QuonLua::LuaClass<EventLogMgr>(env, "Game.Utils.EventLogMgr")
      // EmitEvent(name, extInfo): extInfo may be nil or "" for no extra fields.
      .Method("EmitEvent", [](EventLogMgr& self, std::string name, std::optional<std::string> extInfo) {
        self.EmitEvent(name, extInfo.value_or(""));
      });
  QuonLua::LuaStaticClass(env, "Game.Utils.EventLogMgr").Property("Inst", [] { return EventLogMgr::Inst(); });
}

}  // namespace QuonCore::Api
