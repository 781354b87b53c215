#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes the Lua UI: QuonCore.UI.UIBehaviourGroup, UIBehaviourItem, UICompType,
// EventId, the seven input handlers, SpriteAnimation, UIMgr and UIPrefabLoader, and the
// engine objects and UI controls they hand out (Engine.GameObject, Engine.Button,
// Engine.Toggle, Engine.InputField, the scroll views, labels, event data). Main thread.
void RegisterLuaUI(QuonLua::LuaEnv& env);

// Exposes the presentation helpers: HUDMgr and HUDHandler, Game.TweenUtility,
// ModelShaderArg, Game.Spine.SpineController, the authored index components and
// Assets.Source.Utility.Utility. Main thread.
void RegisterLuaPresentation(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
