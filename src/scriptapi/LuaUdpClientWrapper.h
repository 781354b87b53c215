#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Network.UdpClientWrapper to Lua. Main thread. The wrapper's
// callbacks come on the UDP delivery thread; they reach Lua on the main thread at the
// next frame, through CoroutineMgr::CallNextFrame, in arrival order.
void RegisterLuaUdpClientWrapper(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
