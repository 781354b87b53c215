#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes the UI layout components: Engine.LayoutElement, Engine.ContentSizeFitter,
// Engine.AspectRatioFitter and the layout groups (Engine.HorizontalLayoutGroup,
// Engine.VerticalLayoutGroup, Engine.GridLayoutGroup) with their enumerations. Main thread.
void RegisterLuaLayoutGroup(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
