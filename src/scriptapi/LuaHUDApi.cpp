#include "LuaHUDApi.h"

#include <memory>
#include <optional>
#include <string>

#include "animation/HUDMgr.h"
#include "engine/assets/ObjectTemplate.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaHUDApi(QuonLua::LuaEnv& env) {
  QuonLua::LuaStaticClass(env, "QuonCore.Api.HUDApi")
      // An element of the path's cache when one exists (the template is then not used),
      // else a new cache made from the template.
      .Function("Create",
                [](const std::string& str, std::shared_ptr<Engine::ObjectTemplate> go) {
                  if (auto element = HUDMgr::Instance().Get(str)) return element;
                  return HUDMgr::Instance().Create(str, go);
                })
      .Function("Get", [](const std::string& str) { return HUDMgr::Instance().Get(str); })
      .Function("Recycle", [](std::shared_ptr<HUDHandler> handler) { HUDMgr::Instance().Recycle(handler); })
      .Function("Del", [](std::shared_ptr<HUDHandler> handler) { HUDMgr::Instance().Del(handler); })
      .Function("ClearCache", [](std::optional<std::string> path) { HUDMgr::Instance().ClearCache(path); })
      .Function("IsCached", [](const std::string& path) { return HUDMgr::Instance().IsCached(path); });
}

}  // namespace QuonCore::Api
