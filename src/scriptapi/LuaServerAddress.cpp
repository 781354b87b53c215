#include "LuaServerAddress.h"

#include <optional>
#include <string>
#include <vector>

#include "lua/LuaBind.h"
#include "network/ServerAddress.h"

namespace QuonCore::Api {

void RegisterLuaServerAddress(QuonLua::LuaEnv& env) {
  using Network::ServerAddress;
  QuonLua::LuaClass<ServerAddress>(env, "QuonCore.Network.ServerAddress",
                                   "The candidate addresses (IP literals and host names) and ports of a game server")
      .Constructor<>({"An empty address list"})
      .Function("IsValid", [](std::shared_ptr<ServerAddress> addr) { return ServerAddress::IsValid(addr); },
                {"Whether the address exists and holds an address or host name and a port", {{"addr"}}})
      .Method("AddIpOrDomain", &ServerAddress::AddIpOrDomain,
              {"Adds an IPv4 literal or a host name, in order; empty and repeated texts are ignored",
               {{"addr", "a dotted IPv4 address (rewritten for NAT64 off IPv4 networks) or a host name"}}})
      .Method("AddPort", &ServerAddress::AddPort,
              {"Adds a port; kept when in 1..65534 and not already present", {{"port"}}})
      // Blocks on name resolution; the transports call it on their connect worker.
      .Method("Query", &ServerAddress::Query,
              {"Resolves the host names (blocking) into the connect candidates: literals first, then resolved "
               "addresses; names that fail are skipped"})
      .Property("addresses",
                [](const ServerAddress& self) -> std::optional<std::vector<std::string>> {
                  const auto candidates = self.addresses();
                  if (!candidates) return std::nullopt;
                  std::vector<std::string> texts;
                  texts.reserve(candidates->size());
                  for (const auto& a : *candidates) texts.push_back(a.to_string());
                  return texts;
                },
                {"The connect candidates of the last Query as address texts; nil before the first"})
      .Property("port", &ServerAddress::port, {"One of the ports, chosen at random on every read; 0 without ports"});
}

}  // namespace QuonCore::Api
