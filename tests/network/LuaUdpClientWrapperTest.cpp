// The Lua surface of the KCP session protocol, and a fixture script playing a game's
// part against the in-process game server.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "LuaTestSupport.h"
#include "UdpTestSupport.h"
#include "app/GameUdpServer.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/player/Player.h"
#include "network/NetworkMgr.h"
#include "network/UdpClientWrapper.h"
#include "scriptapi/LuaServerAddress.h"
#include "scriptapi/LuaUdpClientWrapper.h"

using QuonCore::CoroutineMgr;
using QuonCore::Network::NetworkMgr;

namespace {

struct LuaUdpClientWrapperTest : QuonTest::LuaFixture {
  // As a member the player outlives TearDown, so it still exists while the network and coroutine
  // managers are released.
  Engine::Player player{Engine::PlayerConfig{}};

  void SetUp() override {
    QuonCore::GameTime::UpdateFrameTime();
    CoroutineMgr::Init();
    NetworkMgr::Init();
    QuonCore::Api::RegisterLuaServerAddress(env);
    QuonCore::Api::RegisterLuaUdpClientWrapper(env);
  }
  // Clients and queued callbacks go before the Lua state that holds them.
  void TearDown() override {
    NetworkMgr::Release();
    CoroutineMgr::Release();
    QuonTest::LuaFixture::TearDown();
  }

  // Lua that makes `w`, a wrapper for the server at `port`, and `addr`, its address.
  static std::string NewWrapper(uint16_t port) {
    return R"(
    local Net = QuonCore.Network
    local addr = Net.ServerAddress.New()
    addr:AddIpOrDomain("127.0.0.1")
    addr:AddPort()" +
           std::to_string(port) + R"()
    local w = Net.UdpClientWrapper.New()
    w:RandomConv()
    w:RandomLocalPort()
    w:SetKcpNoDelay(1, 10, 2, 1)
)";
  }

  // Frames (next-frame queue and network update) until `done` holds; bounded.
  bool Frames(const std::function<bool()>& done, int limitMs = 10000) {
    // One poll is one frame: the player steps first, then the network updates, and the condition
    // is tested after both. A callback queued during the network update therefore runs in the next
    // poll's step.
    return QuonTest::WaitUntil(
        [&] {
          player.Step(1.0f / 30);
          NetworkMgr::Update();
          return done();
        },
        std::chrono::milliseconds(limitMs));
  }
};

}  // namespace

// The game's script: handshake over KCP, acknowledge, send a request once the server
// accepted, collect the response and the push it asked for, close.
TEST_F(LuaUdpClientWrapperTest, AScriptHandshakesRequestsAndReceivesTheResponseAndAPush) {
  QuonApp::GameUdpServer::Options options;
  options.heartbeatSeconds = 2.5;
  QuonApp::GameUdpServer server(options);
  const uint16_t port = server.Start();
  Run(NewWrapper(port) + R"(
    game = { log = {}, done = false }
    w:SetKcpWndSize(128, 128)
    w:SetOnHandshake(function(data)
      game.log[#game.log + 1] = "handshake " .. data.code .. " " .. data.sys.heartbeat
      w:HandshakeAck()
      w:Request('{"count":1,"frame":true,"route":42,"payload":"hello"}', 2, 1, 7)
    end)
    w:SetOnResponse(function(msgId, payload)
      game.log[#game.log + 1] = "response " .. msgId .. " " .. payload
    end)
    w:SetOnPush(function(route, frame, sign, payload)
      game.log[#game.log + 1] = "push " .. route .. " " .. frame .. " " .. sign .. " " .. payload
      w:Close()
      game.done = true
    end)
    w:SetServerAddress(addr)
    w:Handshake({ sys = { platform = "android", libVersion = "1.0", clientBuildNumber = 12, clientVersion = "1.0.0" },
                  user = {} })
    game.wrapper = w
  )");
  ASSERT_TRUE(Frames([&] { return Eval<bool>("game.done").value_or(false); }));
  EXPECT_EQ(
      Eval<std::string>("table.concat(game.log, '|')"),
      R"(handshake 200 2.5|response 7 {"count":1,"frame":true,"route":42,"payload":"hello"}|push 42 1 -2 hello0)");
  EXPECT_TRUE(Frames([&] { return NetworkMgr::LiveCount() == 0; })) << "Close released the client";
  EXPECT_EQ(server.stats().handshakeAcks, 1u);
  EXPECT_FALSE(Logged(Engine::LogType::Error, "")) << "callbacks ran on the main thread, without errors";
}

// The next-frame queue refuses actions once 4095 wait: with it full all along, every
// received message still reaches the script, in order.
TEST_F(LuaUdpClientWrapperTest, NoCallbackIsLostWhileTheNextFrameQueueIsFull) {
  QuonApp::GameUdpServer server(QuonApp::GameUdpServer::Options{});
  const uint16_t port = server.Start();
  Run(NewWrapper(port) + R"(
    game = { pushes = {}, handshakes = 0 }
    w:SetOnHandshake(function()
      game.handshakes = game.handshakes + 1
      w:HandshakeAck()
      w:Request('{"count":200,"route":42,"payload":"p"}', 2, 1, 7)
    end)
    w:SetOnPush(function(route, frame, sign, payload) game.pushes[#game.pushes + 1] = payload end)
    w:SetServerAddress(addr)
    w:Handshake({ sys = { platform = "android" }, user = {} })
    game.wrapper = w
  )");
  // Slow actions, a few per frame within the queue's budget: it stays full.
  const auto fill = [] {
    while (CoroutineMgr::CallNextFrame([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); })) {
    }
  };
  ASSERT_TRUE(QuonTest::WaitUntil(
      [&] {
        fill();
        player.Step(1.0f / 30);
        NetworkMgr::Update();
        return Eval<int>("#game.pushes").value_or(0) >= 200;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(Eval<int>("game.handshakes"), 1);
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += (i ? "," : "") + std::string("p") + std::to_string(i);
  EXPECT_EQ(Eval<std::string>("table.concat(game.pushes, ',')"), expected);
  Run("game.wrapper:Close()");
}

TEST_F(LuaUdpClientWrapperTest, TheSurfaceAsScriptsSeeIt) {
  Run(R"(
    local Net = QuonCore.Network
    local w = Net.UdpClientWrapper.New()
    assert(w:IsSocketError() == false)
    w:RandomConv()
    w:RandomLocalPort()
    w:SetKcpMtu(1200)
    w:SetKcpMinRto(20)
    w:Handshake(nil)
    w:Request("x", 70000, 1, 1)
    w:Request("x", 1, 1, -1)
    w:Notify("", 1, 1)
    w:Heartbeat()
    w:SetOnPush(nil)
    w:Close()
    w:Close()
  )");
  // The package layout a script needs to read raw packages, as the wrapper uses it.
  using W = QuonCore::Network::UdpClientWrapper;
  const std::pair<const char*, int64_t> constants[] = {{"TYPE_HANDSHAKE", W::TYPE_HANDSHAKE},
                                                       {"TYPE_HANDSHAKEACK", W::TYPE_HANDSHAKEACK},
                                                       {"TYPE_HEARTBEAT", W::TYPE_HEARTBEAT},
                                                       {"TYPE_DATA", W::TYPE_DATA},
                                                       {"TYPE_KICK", W::TYPE_KICK},
                                                       {"FLAG_REQUEST", W::FLAG_REQUEST},
                                                       {"FLAG_NOTIFY", W::FLAG_NOTIFY},
                                                       {"FLAG_RESPONSE", W::FLAG_RESPONSE},
                                                       {"FLAG_PUSH", W::FLAG_PUSH},
                                                       {"FLAG_MASK", W::FLAG_MASK},
                                                       {"MAX_LENGTH", W::MAX_LENGTH},
                                                       {"MSG_ID_LENGTH_1", W::MSG_ID_LENGTH_1},
                                                       {"MSG_ID_LENGTH_2", W::MSG_ID_LENGTH_2},
                                                       {"MSG_ID_LENGTH_3", W::MSG_ID_LENGTH_3},
                                                       {"MSG_ID_LENGTH_4", W::MSG_ID_LENGTH_4}};
  for (const auto& [name, value] : constants) {
    EXPECT_EQ(Eval<int64_t>(std::string("QuonCore.Network.UdpClientWrapper.") + name), value) << name;
  }
  EXPECT_NE(ErrorOf("QuonCore.Network.UdpClientWrapper.New():Handshake(5)").find("table expected"), std::string::npos);
  EXPECT_NE(ErrorOf("QuonCore.Network.UdpClientWrapper.New():Handshake({sys = {platform = {}}})")
                .find("bad argument #1 'data' to 'QuonCore.Network.UdpClientWrapper.Handshake' "
                      "(HandshakeData.sys.platform must be a string)"),
            std::string::npos);
  EXPECT_NE(ErrorOf("QuonCore.Network.UdpClientWrapper.New():Request(5, 1, 1, 1)").find("string expected"),
            std::string::npos);
  EXPECT_NE(ErrorOf("QuonCore.Network.UdpClientWrapper.New():SetServerAddress(5)").find("ServerAddress"),
            std::string::npos);
}
