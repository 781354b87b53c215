#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Api.AudioApi, the player class QuonCore.Audio.AudioPlayer and the
// enumerations AudioOperError and AudioPlayResult to Lua. Main thread.
void RegisterLuaAudioApi(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
