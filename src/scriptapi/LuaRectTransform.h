#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes Engine.RectTransform: a UI object's anchors, pivot, position and size, so a
// script can lay out objects it made with GameObject:AddComponent. Main thread.
void RegisterLuaRectTransform(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
