// QuonCore.Network.Http and Engine.WebRequest from Lua, against the local content server.
#include <gtest/gtest.h>

#include <string>

#include "HttpFixture.h"
#include "LuaTestSupport.h"
#include "scriptapi/LuaHttp.h"
#include "scriptapi/LuaWebRequest.h"

namespace {

// A player with CoroutineMgr running, as in HttpFixture, under a Lua env.
struct LuaHttpTest : QuonTest::LuaFixture {
  QuonTest::TempDir tmp;
  std::unique_ptr<Engine::Player> player;
  QuonHttpTest::LocalContent content;

  void SetUp() override {
    Engine::PlayerConfig config;
    config.persistentDataPath = tmp / "data";
    std::filesystem::create_directories(config.persistentDataPath);
    player = std::make_unique<Engine::Player>(config);
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    // Scripts pass Engine.WebRequest objects to Http, so they need both sets of bindings.
    QuonCore::Api::RegisterLuaWebRequest(env);
    QuonCore::Api::RegisterLuaHttp(env);
    Run("Http = QuonCore.Network.Http reports = {}");
    // Files each report under its id; err or data passed as nil simply stays absent from the
    // entry.
    Run("function Report(id, ok, err, data) reports[id] = {ok = ok, err = err, data = data} end");
  }
  // Follow-ups can still hold script functions, so they are stopped first and the Lua env goes
  // last.
  void TearDown() override {
    QuonCore::CoroutineMgr::Release();
    player.reset();
    QuonTest::LuaFixture::TearDown();
  }
  // `id` is a Lua expression, usually the name of a global such as getId, and is evaluated in the
  // script.
  bool Reported(const std::string& id) {
    return FramesUntil("reports[" + id + "] ~= nil", [this] { player->Step(1.0f / 60); });
  }
};

TEST_F(LuaHttpTest, GetAndDownloadReportToTheScriptWithTheirIds) {
  // The zero byte in the middle needs the explicit length 6 and shows that bodies reach Lua by
  // length, not cut at a terminator.
  content.Put("/hello.txt", std::string("hel\0lo", 6));
  Run("local r = Http.CreateRequest('" + content.url("/hello.txt") +
      "')\n"
      "r:SetRequestHeader('X-Game', 'quon')\n"
      "r.timeout = 30\n"
      "getId = Http.Get(r, Report)");
  ASSERT_TRUE(Reported("getId"));
  EXPECT_EQ(Eval<bool>("reports[getId].ok and reports[getId].err == nil"), true);
  EXPECT_EQ(Eval<std::string>("reports[getId].data"), std::string("hel\0lo", 6));
  // Checked on the server's side, which proves that the header set in the script was really sent.
  bool headerSeen = false;
  for (const auto& record : content.records()) {
    for (const auto& [name, value] : record.headers) headerSeen = headerSeen || (name == "X-Game" && value == "quon");
  }
  EXPECT_TRUE(headerSeen);

  const std::string path = content.scratch("got.txt");
  Run("progress = {}\n"
      "downId = Http.Download(Http.CreateRequest('" +
      content.url("/hello.txt") + "'), '" + path +
      "', Report, function(id, percent) progress[#progress + 1] = percent end)");
  ASSERT_TRUE(Reported("downId"));
  // A download's bytes go to the file, so data is nil on success, and the last progress value must
  // be 100.
  EXPECT_EQ(Eval<bool>("reports[downId].ok and reports[downId].data == nil and progress[#progress] == 100"), true);

  Run("missId = Http.Get(Http.CreateRequest('" + content.url("/missing.txt") + "'), Report)");
  ASSERT_TRUE(Reported("missId"));
  EXPECT_EQ(Eval<bool>("not reports[missId].ok and reports[missId].err:find('404') ~= nil"), true);
}

TEST_F(LuaHttpTest, MissingPiecesStartNothingAndWrongTypesRaise) {
  EXPECT_EQ(Eval<bool>("Http.CreateRequest('') == nil"), true);
  // A nil argument counts as a missing piece and gives -1.
  EXPECT_EQ(Eval<int>("Http.Get(nil, Report)"), -1);
  EXPECT_EQ(Eval<int>("Http.Get(Http.CreateRequest('http://127.0.0.1:9/'), nil)"), -1);
  EXPECT_EQ(Eval<int>("Http.Post(Http.CreateRequest('http://127.0.0.1:9/'), nil, Report)"), -1);
  EXPECT_EQ(Eval<int>("Http.Download(Http.CreateRequest('http://127.0.0.1:9/'), '', Report, nil)"), -1);
  // A string in place of the request is a type error instead: it raises, naming the argument's
  // position, its name and the function.
  EXPECT_NE(
      ErrorOf("Http.Get('http://x/', Report)")
          .find("bad argument #1 'request' to 'QuonCore.Network.Http.Get' (Engine.WebRequest expected, got string)"),
      std::string::npos);
}

}  // namespace
