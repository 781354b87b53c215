#include "LuaTcpClient.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lua/LuaBind.h"
#include "network/ServerAddress.h"
#include "network/TcpClient.h"

namespace QuonCore::Api {

void RegisterLuaTcpClient(QuonLua::LuaEnv& env) {
  using Network::ServerAddress;
  using Network::TcpClient;
  QuonLua::LuaClass<TcpClient>(env, "QuonCore.Network.TcpClient")
      // New(useSync): exactly one boolean.
      .Function("New",
                [](lua_State* L) {
                  const int given = lua_gettop(L);
                  if (given != 1) {
                    throw QuonLua::LuaArgError(given == 0 ? 1 : 2, "one boolean (useSync) expected, got " +
                                                                       std::to_string(given) + " arguments");
                  }
                  if (lua_type(L, 1) != LUA_TBOOLEAN) {
                    throw QuonLua::LuaArgError(
                        1, std::string("one boolean (useSync) expected, got ") + QuonLua::detail::DescribeValue(L, 1));
                  }
                  return TcpClient::Create(lua_toboolean(L, 1) != 0);
                })
      .Method("IsConnected", &TcpClient::IsConnected)
      .Method("Connect",
              [](TcpClient& self, std::shared_ptr<ServerAddress> address) { self.Connect(std::move(address)); })
      // The callback gets (event type, data as a string of exactly `length` bytes, empty
      // when there is none, length). Delivery runs in NetworkMgr's update, on the main
      // thread.
      .Method("SetCallback",
              [](TcpClient& self, QuonLua::LuaCallback<void(int32_t, std::string, int32_t)> function) {
                if (!function) {
                  self.SetCallback(nullptr);
                  return;
                }
                self.SetCallback(
                    [function = std::move(function)](int32_t eType, std::span<const uint8_t> data, int32_t length) {
                      const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), data.size());
                      // A Lua error is logged with its traceback by the call itself.
                      function.Call(eType, std::string_view(reinterpret_cast<const char*>(data.data()), n),
                                    static_cast<int32_t>(n));
                    });
              })
      // Send(data): a string's bytes; anything else sends no data, which the client
      // reports as a parameter error.
      .Method("Send",
              [](TcpClient& self, lua_State* L) {
                if (lua_type(L, 2) != LUA_TSTRING) {
                  self.Send({}, 0);
                  return;
                }
                size_t size = 0;
                const char* text = lua_tolstring(L, 2, &size);
                const auto length = static_cast<int32_t>(std::min<size_t>(size, std::numeric_limits<int32_t>::max()));
                self.Send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), size), length);
              })
      .Method("SetNoDelay", &TcpClient::SetNoDelay)
      .Method("Release", &TcpClient::Release)
      .Property("encrypted", &TcpClient::encrypted, &TcpClient::set_encrypted)
      .Property("maxProcess", &TcpClient::maxProcess, &TcpClient::set_maxProcess);
}

}  // namespace QuonCore::Api
