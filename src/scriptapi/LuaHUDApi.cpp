/*
 * Gives scripts the pooled screen elements of HUDMgr, each function forwarding to its single
 * instance. An element comes hidden from Create or Get, is used by the script, and goes back with
 * Recycle or is destroyed with Del. The resource path is the pool's key throughout, so Get,
 * ClearCache and IsCached must be given the same string as Create.
 */
#include "LuaHUDApi.h"

#include <memory>
#include <optional>
#include <string>

#include "animation/HUDMgr.h"
#include "engine/assets/ObjectTemplate.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaHUDApi(QuonLua::LuaEnv& env) {
  // These two descriptions are shared by the functions below, so path and handler read alike in
  // the help of each.
  const QuonLua::LuaParam path{"path", "the element's resource path, which names its pool"};
  const QuonLua::LuaParam handler{"handler", "an element from Create or Get"};
  QuonLua::LuaStaticClass(env, "QuonCore.Api.HUDApi",
                          "Pooled head-up display elements that follow a 3D target on screen")
      .Function(
          "Create",
          [](const std::string& str, std::shared_ptr<Engine::ObjectTemplate> go) {
            // The pool is asked first, so calling Create twice with one path does not build a
            // second pool: the second call returns an element of the first, even if another
            // template is given.
            if (auto element = HUDMgr::Instance().Get(str)) return element;
            // Reached when Get gave nothing, as for an unknown path; here the template is needed.
            return HUDMgr::Instance().Create(str, go);
          },
          {"A hidden element from the path's pool when it exists (the template is then not used), else from a new "
           "pool made of the template; nil for an empty path or no template",
           {path, {"go", "the element's object template"}}})
      .Function("Get", [](const std::string& str) { return HUDMgr::Instance().Get(str); },
                {"A hidden element of the path's pool, reused or newly copied; nil for an unknown path", {path}})
      .Function("Recycle", [](std::shared_ptr<HUDHandler> handler) { HUDMgr::Instance().Recycle(handler); },
                {"Hides the element, drops its target and returns it to its pool", {handler}})
      .Function("Del", [](std::shared_ptr<HUDHandler> handler) { HUDMgr::Instance().Del(handler); },
                {"Removes the element from its pool and destroys it", {handler}})
      .Function("ClearCache", [](std::optional<std::string> path) { HUDMgr::Instance().ClearCache(path); },
                {"Destroys the pooled (unused) elements of one path, or of every path for nil; elements in use stay",
                 {{"path", "the pool's resource path; nil for all"}}})
      .Function("IsCached", [](const std::string& path) { return HUDMgr::Instance().IsCached(path); },
                {"Whether the path's pool holds an unused element", {path}});
}

}  // namespace QuonCore::Api
