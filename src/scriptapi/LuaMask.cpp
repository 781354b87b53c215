#include "LuaMask.h"

#include "LuaComponentRef.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaMask(QuonLua::LuaEnv& env) {
  using Engine::Mask;
  QuonLua::LuaClass<Mask>(env, "Engine.Mask")
      .Property("showMaskGraphic", &Mask::showMaskGraphic)
      .Method("MaskEnabled", &Mask::MaskEnabled);
  RegisterComponentPusher<Mask>();
  // No members: scripts find it, switch it on and off through its object.
  QuonLua::LuaClass<Engine::RectMask2D>(env, "Engine.RectMask2D");
  RegisterComponentPusher<Engine::RectMask2D>();
}

}  // namespace QuonCore::Api
