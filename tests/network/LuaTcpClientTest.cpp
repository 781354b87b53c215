// The Lua surface of the TCP transport, and a fixture script playing a game's part
// against the in-process game server.
#include <gtest/gtest.h>

#include <string>

#include "LuaTestSupport.h"
#include "TcpTestSupport.h"
#include "app/GameTcpServer.h"
#include "scriptapi/LuaServerAddress.h"
#include "scriptapi/LuaTcpClient.h"
#include "scriptapi/LuaTcpEventType.h"

using QuonCore::Network::NetworkMgr;

namespace {

// No player is needed here: the tests wait with QuonTest::PumpUntil, which repeats until the Lua
// condition holds.
struct LuaTcpClientTest : QuonTest::LuaFixture {
  void SetUp() override {
    NetworkMgr::Init();
    QuonCore::Api::RegisterLuaTcpEventType(env);
    QuonCore::Api::RegisterLuaServerAddress(env);
    QuonCore::Api::RegisterLuaTcpClient(env);
  }
  // Clients go before the Lua state that holds their callbacks.
  void TearDown() override {
    NetworkMgr::Release();
    QuonTest::LuaFixture::TearDown();
  }
};

}  // namespace

// The game's script: connect (scrambled, with the blocking or the callback driver),
// send a request once connected, collect the echo and the pushes, release when done.
TEST_F(LuaTcpClientTest, AScriptConnectsSendsAndReceivesTheEchoAndPushes) {
  // The same script runs once with each driver, and each pass has its own server, so nothing
  // carries over between them.
  for (const bool useSync : {false, true}) {
    SCOPED_TRACE(useSync ? "sync" : "async");
    QuonApp::GameTcpServer server({.scramble = true});
    const uint16_t port = server.Start();
    // The port and the driver flag are spliced in as text between pieces of the raw string, so Lua
    // sees one chunk. The server answers "push 3" with the echo and three pushes, four messages in
    // all, which is why the script releases its client when #game.got reaches 4. The client is
    // released from inside its own callback, so that has to work too.
    Run(R"(
      local Net = QuonCore.Network
      game = { got = {}, done = false }
      local addr = Net.ServerAddress.New()
      addr:AddIpOrDomain("localhost")
      addr:AddPort()" +
        std::to_string(port) + R"()
      assert(Net.ServerAddress.IsValid(addr))
      local client = Net.TcpClient.New()" +
        (useSync ? "true" : "false") + R"()
      client.encrypted = true
      client.maxProcess = 5
      client:SetCallback(function(eType, data, length)
        assert(#data == length)
        if eType == Net.TcpEventType.CONNECT_SUCCESS then
          client:SetNoDelay(true)
          client:Send("push 3")
        elseif eType == Net.TcpEventType.ON_MESSAGE then
          game.got[#game.got + 1] = data
          if #game.got == 4 then client:Release(); game.done = true end
        else
          error("unexpected event " .. eType .. data)
        end
      end)
      client:Connect(addr)
    )");
    // An evaluation that gives no value counts as not done yet, so the wait goes on.
    ASSERT_TRUE(QuonTest::PumpUntil([&] { return Eval<bool>("game.done").value_or(false); }));
    // The order is part of the check: the echo comes before the pushes, and the pushes keep their
    // numbering.
    EXPECT_EQ(Eval<std::string>("table.concat(game.got, '|')"), "push 3|push 1/3|push 2/3|push 3/3");
    // Waiting for the server to count no connections shows that Release in the script really
    // closed the socket.
    EXPECT_TRUE(QuonTest::PumpUntil([&] { return server.connectionCount() == 0; }));
  }
}

TEST_F(LuaTcpClientTest, TheSurfaceAsScriptsSeeIt) {
  Run(R"(
    local Net = QuonCore.Network
    local T = Net.TcpEventType
    assert(T.CONNECT_SUCCESS == 1 and T.CONNECT_FAIL == 2 and T.SEND_SUCCESS == 4 and T.RECV_SUCCESS == 5)
    assert(T.ON_EXCEPTION == 6 and T.ON_DISCONNECT == 7 and T.SEND_FAIL == 8 and T.RECV_FAIL == 9)
    assert(T.ON_MESSAGE == 255)

    local addr = Net.ServerAddress.New()
    assert(addr.port == 0 and addr.addresses == nil and not Net.ServerAddress.IsValid(addr))
    assert(not Net.ServerAddress.IsValid(nil))
    addr:AddIpOrDomain("10.0.0.1")
    addr:AddIpOrDomain("10.0.0.1")
    addr:AddPort(65535)
    addr:AddPort(9000)
    addr:Query()
    assert(#addr.addresses == 1 and addr.addresses[1] == "10.0.0.1" and addr.port == 9000)

    local c = Net.TcpClient.New(false)
    assert(c.maxProcess == 20 and c.encrypted == false and not c:IsConnected())
    c.maxProcess = -3
    assert(c.maxProcess == 1)
    c.encrypted = true
    assert(c.encrypted == true)
    assert(c.Close == nil)
  )");
  // The constructor takes exactly one boolean.
  EXPECT_NE(ErrorOf("QuonCore.Network.TcpClient.New()")
                .find("bad argument #1 'useSync' to 'QuonCore.Network.TcpClient.New' (boolean expected, got no value)"),
            std::string::npos);
  EXPECT_NE(ErrorOf("QuonCore.Network.TcpClient.New(true, 1)").find("at most 1 argument expected, got 2"),
            std::string::npos);
  EXPECT_NE(ErrorOf("QuonCore.Network.TcpClient.New(1)")
                .find("bad argument #1 'useSync' to 'QuonCore.Network.TcpClient.New' (boolean expected, got number)"),
            std::string::npos);
  EXPECT_NE(ErrorOf("QuonCore.Network.TcpClient.New(false):Connect(QuonCore.Network.ServerAddress.New())")
                .find("ServerAddress serverAddress"),
            std::string::npos);
}

// A send that is not a string sends no data; on a connected client that is the
// parameter error, with the text scripts see.
TEST_F(LuaTcpClientTest, SendWithoutAStringReportsTheParameterError) {
  QuonApp::GameTcpServer server({});
  const uint16_t port = server.Start();
  // Both bad sends are made from the CONNECT_SUCCESS callback, since the parameter error is
  // reported on a connected client. Lua often turns numbers into strings by itself, but Send(42)
  // must count as no data, just like Send().
  Run(R"(
    local Net = QuonCore.Network
    fails = {}
    local addr = Net.ServerAddress.New()
    addr:AddIpOrDomain("127.0.0.1")
    addr:AddPort()" +
      std::to_string(port) + R"()
    local client = Net.TcpClient.New(false)
    client:SetCallback(function(eType, data)
      if eType == Net.TcpEventType.CONNECT_SUCCESS then
        client:Send(42)
        client:Send()
      elseif eType == Net.TcpEventType.SEND_FAIL then
        fails[#fails + 1] = data
      end
    end)
    client:Connect(addr)
  )");
  // Each bad send reports its own failure, so two entries are expected.
  ASSERT_TRUE(QuonTest::PumpUntil([&] { return Eval<int>("#fails").value_or(0) == 2; }));
  // The text is compared whole, with its two leading spaces, because scripts see it exactly like
  // this.
  EXPECT_EQ(Eval<std::string>("fails[1]"), "  std::invalid_argument  传入的参数错误，无法生成网络包: data -1 length 0");
}

// A Lua error in the callback is logged with its traceback and later events still come.
TEST_F(LuaTcpClientTest, ACallbackErrorDoesNotStopDelivery) {
  QuonApp::GameTcpServer server({});
  const uint16_t port = server.Start();
  // CONNECT_SUCCESS returns early and is not counted. The request "push 2" then brings the echo,
  // "push 1/2" and "push 2/2", so seen ends at 3. The counter goes up before the error is raised,
  // so the failing call is counted as well.
  Run(R"(
    local Net = QuonCore.Network
    seen = 0
    local addr = Net.ServerAddress.New()
    addr:AddIpOrDomain("127.0.0.1")
    addr:AddPort()" +
      std::to_string(port) + R"()
    local client = Net.TcpClient.New(false)
    client:SetCallback(function(eType, data)
      if eType == Net.TcpEventType.CONNECT_SUCCESS then client:Send("push 2") return end
      seen = seen + 1
      if data == "push 1/2" then error("script broke") end
    end)
    client:Connect(addr)
  )");
  // The third event arrives after the one whose callback failed, so reaching 3 shows that delivery
  // went on.
  ASSERT_TRUE(QuonTest::PumpUntil([&] { return Eval<int>("seen").value_or(0) == 3; }));
  const auto logged = Logged(Engine::LogType::Error, "script broke");
  ASSERT_TRUE(logged.has_value());
  EXPECT_NE(logged->stack.find("traceback"), std::string::npos);
}
