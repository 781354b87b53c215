#include "LuaServerAddress.h"

#include <optional>
#include <string>
#include <vector>

#include "lua/LuaBind.h"
#include "network/ServerAddress.h"

namespace QuonCore::Api {

void RegisterLuaServerAddress(QuonLua::LuaEnv& env) {
  using Network::ServerAddress;
  QuonLua::LuaClass<ServerAddress>(env, "QuonCore.Network.ServerAddress")
      .Constructor<>()
      .Function("IsValid", [](std::shared_ptr<ServerAddress> addr) { return ServerAddress::IsValid(addr); })
      .Method("AddIpOrDomain", &ServerAddress::AddIpOrDomain)
      .Method("AddPort", &ServerAddress::AddPort)
      // Blocks on name resolution; the transports call it on their connect worker.
      .Method("Query", &ServerAddress::Query)
      // A sequence of address texts; nil before the first Query.
      .Property("addresses",
                [](const ServerAddress& self) -> std::optional<std::vector<std::string>> {
                  const auto candidates = self.addresses();
                  if (!candidates) return std::nullopt;
                  std::vector<std::string> texts;
                  texts.reserve(candidates->size());
                  for (const auto& a : *candidates) texts.push_back(a.to_string());
                  return texts;
                })
      .Property("port", &ServerAddress::port);
}

}  // namespace QuonCore::Api
