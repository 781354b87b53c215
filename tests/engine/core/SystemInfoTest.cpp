// Device facts: what the player's configuration names wins, the host answers otherwise.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/SystemInfo.h"
#include "engine/player/Player.h"

namespace {

TEST(SystemInfoTest, ConfiguredFactsWinHostFactsOtherwise) {
  {
    // The inner scope ends the configured player before the second one is made, so its facts
    // cannot answer for the next.
    Engine::PlayerConfig config;
    config.deviceModel = "Phone 7";
    config.deviceUniqueIdentifier = "id-1";
    config.internetReachability = static_cast<int>(Engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    Engine::Player player(config);
    EXPECT_EQ(Engine::SystemInfo::deviceModel(), "Phone 7");
    EXPECT_EQ(Engine::SystemInfo::deviceUniqueIdentifier(), "id-1");
    EXPECT_EQ(Engine::SystemInfo::internetReachability(), Engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  }
  // A default configuration names no device facts, so these answers come from the host.
  Engine::Player player(Engine::PlayerConfig{});
  EXPECT_FALSE(Engine::SystemInfo::deviceModel().empty());
  const std::string id = Engine::SystemInfo::deviceUniqueIdentifier();
  EXPECT_EQ(Engine::SystemInfo::deviceUniqueIdentifier(), id);  // stable
  std::ifstream in("/etc/machine-id");
  std::string machineId;
  // A missing or empty file fails this read, and the identifier is then the fixed word "unknown";
  // otherwise it is 32 characters long.
  if (in >> machineId) {
    EXPECT_EQ(id.size(), 32u);
    EXPECT_NE(id, machineId);  // a digest, never the host's id itself
  } else {
    EXPECT_EQ(id, "unknown");
  }
}

}  // namespace
