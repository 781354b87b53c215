#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes the UI graphics Engine.Image and Engine.RawImage, with Engine.Image.Type and
// Engine.Image.FillMethod, and QuonCore.UI.NoDrawGraphic. Main thread.
void RegisterLuaImage(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
