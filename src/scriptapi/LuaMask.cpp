#include "LuaMask.h"

#include "LuaComponentRef.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaMask(QuonLua::LuaEnv& env) {
  using Engine::Mask;
  QuonLua::LuaClass<Mask>(env, "Engine.Mask", "Clips its children to its object's graphic")
      .Property("showMaskGraphic", &Mask::showMaskGraphic, {"whether the masking graphic itself is drawn"})
      .Method("MaskEnabled", &Mask::MaskEnabled, {"Whether it masks: active, enabled and with a graphic"});
  RegisterComponentPusher<Mask>();
  // No members: scripts find it, switch it on and off through its object.
  QuonLua::LuaClass<Engine::RectMask2D>(env, "Engine.RectMask2D", "Clips its children to its object's rectangle");
  RegisterComponentPusher<Engine::RectMask2D>();
}

}  // namespace QuonCore::Api
