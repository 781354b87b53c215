/*
 * Binds the TCP client to Lua as a class that scripts create, drive and listen to. Commands go
 * down from Lua through Connect, Send and Release, and these bindings return nothing to the
 * script. Outcomes and received messages come back later through the one function set with
 * SetCallback, so a script needs that function in place to learn whether a connection or a send
 * worked. Bytes cross the border as Lua strings in both directions and may hold zeros, because a
 * length travels with them.
 */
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
#include "network/TcpEventType.h"

namespace QuonCore::Api {

void RegisterLuaTcpClient(QuonLua::LuaEnv& env) {
  using Network::ServerAddress;
  using Network::TcpClient;
  using Network::TcpEventType;
  // SetNoDelay acts on the socket of the moment, so a script that wants it repeats the call after
  // every Connect.
  QuonLua::LuaClass<TcpClient>(env, "QuonCore.Network.TcpClient",
                               "One TCP connection to a game server carrying framed messages")
      .Function("New", [](bool useSync) { return TcpClient::Create(useSync); },
                {.text = "A new client, updated by the network manager from the next frame",
                 .params = {{"useSync",
                             "true: blocking send and receive loops on worker threads; false: completion callbacks"}},
                 .notNil = true})
      .Method("IsConnected", &TcpClient::IsConnected, {"Whether the socket is connected now"})
      .Method("Connect",
              [](TcpClient& self, std::shared_ptr<ServerAddress> address) { self.Connect(std::move(address)); },
              {"Closes any earlier connection and connects; the result arrives as CONNECT_SUCCESS or CONNECT_FAIL",
               {{"address", "an address with a host and a port; anything else raises an error"}}})
      // Delivery runs in NetworkMgr's update, on the main thread.
      .Method("SetCallback",
              [](TcpClient& self, QuonLua::LuaCallback<void(TcpEventType, std::string, int32_t)> function) {
                // Nil must clear the slot itself. Wrapping an empty function in the lambda below
                // would leave the client with a callback that looks set but has nothing to call.
                if (!function) {
                  self.SetCallback(nullptr);
                  return;
                }
                self.SetCallback(
                    [function = std::move(function)](int32_t eType, std::span<const uint8_t> data, int32_t length) {
                      // The length passed to Lua never exceeds the bytes present: length 10 with 4
                      // bytes gives 4, and length -1 gives 0.
                      const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), data.size());
                      // A Lua error is logged with its traceback by the call itself.
                      function.Call(static_cast<TcpEventType>(eType),
                                    std::string_view(reinterpret_cast<const char*>(data.data()), n),
                                    static_cast<int32_t>(n));
                    });
              },
              {"Sets the function that receives the client's events, on the main thread, at most maxProcess a frame",
               {{"callback",
                 "told the event, its data (a message body or an error text; empty for none) and the data's length; "
                 "nil removes it",
                 {},
                 {"eventType", "data", "length"}}}})
      // Anything but a string sends no data, which the client reports as a parameter error.
      .Method("Send",
              [](TcpClient& self, lua_State* L) {
                // The exact type is tested because lua_tolstring would also turn a number into
                // text and send its digits. Index 2 is the first argument, as self sits at index
                // 1.
                if (lua_type(L, 2) != LUA_TSTRING) {
                  self.Send({}, 0);
                  return;
                }
                size_t size = 0;
                const char* text = lua_tolstring(L, 2, &size);
                // A size_t may not fit the client's int32_t length, so it is capped at 2147483647
                // rather than wrapping to a negative number.
                const auto length = static_cast<int32_t>(std::min<size_t>(size, std::numeric_limits<int32_t>::max()));
                // The span borrows Lua's own string memory, which stays valid during this call
                // because the string is still on the stack.
                self.Send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), size), length);
              },
              {"Frames and sends one message; failures arrive as SEND_FAIL",
               {{"data", "the message body's bytes; another value sends nothing and reports SEND_FAIL", "string"}}})
      .Method("SetNoDelay", &TcpClient::SetNoDelay,
              {"Turns the current socket's send coalescing off or on; a later Connect starts with the default",
               {{"noDelay", "true sends small writes at once"}}})
      .Method("Release", &TcpClient::Release,
              {"Stops delivering events at once; the connection closes at the network manager's next update"})
      .Property("encrypted", &TcpClient::encrypted, &TcpClient::set_encrypted,
                {"Whether message bodies are scrambled both ways; false once closed"})
      .Property("maxProcess", &TcpClient::maxProcess, &TcpClient::set_maxProcess,
                {"Most events delivered per frame; values below 1 are stored as 1"});
}

}  // namespace QuonCore::Api
