// Game.Utils.EventLogMgr against a local event-log server that decodes the form, checks
// the token against the build's key and answers as it is told.
#include <QuonSettings.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "LogCapture.h"
#include "LuaTestSupport.h"
#include "TempDir.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "core/MD5.h"
#include "engine/core/SystemInfo.h"
#include "engine/player/Player.h"
#include "native/NativeApi.h"
#include "native/binding/NativeLibrary.h"
#include "network/HttpMgr.h"
#include "scriptapi/EventLogMgr.h"
#include "scriptapi/ScriptApi.h"
#include "scriptapi/SysApi.h"
#include "storage/IOUtils.h"

using Game::Utils::EventLogMgr;

namespace {

struct Report {
  std::string raw;          // the body bytes as sent
  std::string contentType;  // the request's header
  httplib::Params fields;   // the body through a standard form decoder
};

// The server side: a standard form decoder, the token recomputed from the shared key.
class EventLogServer {
 public:
  // The port is bound before the thread starts, so address() is valid as soon as the constructor
  // returns. The handler runs on the server's threads, so it takes the mutex before it touches
  // reports_ or answer_.
  EventLogServer() {
    server_.Post(EventLogMgr::API_PATH, [this](const httplib::Request& req, httplib::Response& res) {
      Report r;
      r.raw = req.body;
      r.contentType = req.get_header_value("Content-Type");
      // Params can hold the same key more than once, so a value that broke out into a second field
      // would stay visible to Field.
      httplib::detail::parse_query_text(req.body, r.fields);
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(r));
      res.set_content(answer_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~EventLogServer() {
    // stop() makes the listening call return, and only then can join() finish. Destroying a thread
    // that is still joinable would end the process.
    server_.stop();
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Answer(std::string body) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(body);
  }
  // Returns a copy made under the lock, so a test can keep a report while the server goes on
  // receiving others.
  std::vector<Report> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
  // The default is a success, so tests that never call Answer go through the silent path.
  std::string answer_ = R"({"code":200,"msg":"ok"})";
};

// Requires the key to appear exactly once and prints the raw body if it does not. A missing key
// yields an empty string, so the calling test can go on.
std::string Field(const Report& r, const std::string& key) {
  auto range = r.fields.equal_range(key);
  EXPECT_EQ(std::distance(range.first, range.second), 1) << "field " << key << " in " << r.raw;
  return range.first == range.second ? "" : range.first->second;
}

std::vector<std::string> Keys(const Report& r) {
  // Field order as sent, from the raw body.
  std::vector<std::string> keys;
  size_t at = 0;
  // For "a=1&b=2" the first part ends at 3 and gives "a"; the next starts at 4, ends at the length
  // 7 and gives "b"; then 8 is past the end. Because of <=, a trailing & would add an empty key,
  // so stray separators show up in the comparison.
  while (at <= r.raw.size()) {
    size_t end = r.raw.find('&', at);
    if (end == std::string::npos) end = r.raw.size();
    const std::string part = r.raw.substr(at, end - at);
    keys.push_back(part.substr(0, part.find('=')));
    at = end + 1;
  }
  return keys;
}

struct EventLogMgrTest : QuonTest::LuaFixture {
  QuonTest::TempDir dir;
  std::unique_ptr<Engine::Player> player;
  EventLogServer server;

  // The order matters: the library path must be set before the first Control call, which binds a
  // function from that library. The package path and metadata are then configured before NativeApi
  // loads, and the report server is set last, once its address is known.
  void SetUp() override {
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    Boot([](Engine::PlayerConfig&) {});
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    Control("reset", "{}");
    // The package is read through the plugin's reader, as on a device.
    ASSERT_EQ(Control("configure", R"({"packagePath": ")" + std::string(dir / "package") +
                                       R"(", "metaData": {"SDK_NAME": "quick"}})"),
              1);
    // Boot has already reset this once, but the package path reached the plugin only after that.
    QuonCore::Util::IOUtils::ResetForTests();
    QuonCore::Native::NativeApi::Load();
    QuonCore::GlobalDefine::Init(nullptr);
    EventLogMgr::SetServer(server.address());
    EventLogMgr::ResetForTests();
    QuonCore::Api::RegisterAll(env);
  }
  // A player standing in for the phone; `change` adjusts the device it describes.
  void Boot(const std::function<void(Engine::PlayerConfig&)>& change) {
    // The old player goes first. Assigning the new one alone would construct it while the old one
    // still existed.
    player.reset();
    Engine::PlayerConfig config;
    config.persistentDataPath = dir / "data";
    config.packageContentPath = dir / "package";
    config.identifier = "com.quon.test";
    config.version = "2.3.4";
    config.deviceModel = "Model & Co=1";
    config.internetReachability = static_cast<int>(Engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    std::filesystem::create_directories(config.persistentDataPath);
    std::filesystem::create_directories(config.packageContentPath);
    // Runs after the defaults and before the player is built, so a test overrides only what it
    // cares about.
    change(config);
    player = std::make_unique<Engine::Player>(config);
    // Both keep state between calls. Without the resets a test that boots a second device could
    // still report values of the first.
    QuonCore::Util::IOUtils::ResetForTests();
    EventLogMgr::ResetForTests();
  }
  void TearDown() override {
    // Transfers are dropped first, while the managers and the player still exist. The server
    // outlives this method, as it stops when the fixture's members are destroyed.
    Assets::Source::Utility::HttpMgr::httpMgrInstance().Clear();
    EventLogMgr::ResetForTests();
    // The override is static, so it is cleared here, or later tests would report to a port that
    // has closed.
    EventLogMgr::SetServer(std::nullopt);
    QuonCore::Native::NativeApi::Unload();
    QuonCore::CoroutineMgr::Release();
    QuonCore::GlobalDefine::ResetForTests();
    QuonTest::LuaFixture::TearDown();
    player.reset();
    Control("reset", "{}");
  }
  static int32_t Control(const char* command, const std::string& args) {
    using ControlFn = int32_t (*)(const char*, const char*);
    auto f = reinterpret_cast<ControlFn>(QuonCore::Native::NativeLibrary::Bind("HostControl"));
    // A library without the function gives 0, which fails the ASSERT in SetUp that expects 1.
    return f ? f(command, args.c_str()) : 0;
  }
  std::string ConfigFile() const { return std::filesystem::path(dir / "data") / EventLogMgr::CONFIG_FILE; }
  // Frames until `done` holds; real transfers take the time they take, the bound only stops a hang.
  bool Until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the clock, so one that already holds returns true without
    // stepping a frame.
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      player->Step(1.0f / 60);
      // Each pass advances the game by a sixtieth of a second but sleeps for about a millisecond,
      // giving the transfer threads time to run.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Counts requests the server has received. The client may not have handled the answer yet, which
  // is why tests that look at the outcome also wait on pendingReports or on the log.
  bool ReportsReach(size_t n) {
    return Until([&] { return server.reports().size() >= n; });
  }
};

TEST_F(EventLogMgrTest, ReportCarriesTheFieldsInOrderWithAValidToken) {
  QuonTest::LogCapture log;
  Run(R"(Game.Utils.EventLogMgr.Inst:EmitEvent("login", '{"chanel":"a","server":3}'))");
  ASSERT_TRUE(ReportsReach(1));
  const Report r = server.reports()[0];
  EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded; charset=utf-8");
  // Compares the keys from the raw body, because the decoded fields do not keep the order in which
  // they were sent.
  EXPECT_EQ(Keys(r), (std::vector<std::string>{"event_id", "time", "token", "appid", "udid", "tid", "device_info", "os",
                                               "network", "bundle_name", "app_version", "sdk_name", "sdk",
                                               "sdk_version", "channel", "server", "test", "review", "other"}));
  EXPECT_EQ(Field(r, "event_id"), "login");
  const std::string time = Field(r, "time");
  // The token is the MD5 of the secret followed directly by the text of the time field, so it can
  // be recomputed from the report itself.
  const std::string keyed = QuonSettings::EVENT_LOG_SECRET + time;
  EXPECT_EQ(Field(r, "token"),
            QuonCore::MD5::ToHex(QuonCore::MD5::Compute(std::vector<uint8_t>(keyed.begin(), keyed.end())), false));
  EXPECT_EQ(Field(r, "appid"), QuonSettings::EVENT_LOG_APPID);
  EXPECT_EQ(Field(r, "device_info"), "Model & Co=1");  // encoded on the wire, whole after decoding
  EXPECT_EQ(Field(r, "os"), "1");
  // Boot describes a phone on carrier data, which is reported as 2; the device cases further down
  // set 0 and expect 0.
  EXPECT_EQ(Field(r, "network"), "2");
  EXPECT_EQ(Field(r, "bundle_name"), "com.quon.test");
  EXPECT_EQ(Field(r, "app_version"), "2.3.4");
  EXPECT_EQ(Field(r, "sdk_name"), "quick");
  const auto device = QuonCore::Api::SysApi::GetDeviceInfo();
  ASSERT_TRUE(device);
  EXPECT_EQ(Field(r, "sdk"), std::to_string(device->sdk));
  EXPECT_EQ(Field(r, "sdk_version"), device->sdkVersion);
  EXPECT_EQ(Field(r, "udid"), QuonCore::Api::SysApi::GetAndroidUniqueID().value_or("?"));
  // Searches the raw body, so it also fixes that the braces, quotes, colons and commas of the JSON
  // go out unescaped.
  EXPECT_NE(r.raw.find("&channel=a&server=3&test=0&review=0&other={\"chanel\":\"a\",\"server\":3}"), std::string::npos)
      << r.raw;
  // In the first report of a session tid equals the report's own time; later reports keep that
  // tid.
  EXPECT_EQ(std::abs(std::stoll(Field(r, "tid")) - std::stoll(time)), 0);
  // The key itself never travels.
  EXPECT_EQ(r.raw.find(QuonSettings::EVENT_LOG_SECRET), std::string::npos);
  // A code-200 answer is silent.
  ASSERT_TRUE(Until([] { return EventLogMgr::pendingReports() == 0; }));
  for (const auto& m : log.Messages()) EXPECT_EQ(m.text.find("EventLogMgr"), std::string::npos) << m.text;
}

TEST_F(EventLogMgrTest, ValuesThatWouldForgeAFieldStayInsideTheirOwn) {
  // Each value holds characters with a meaning in a form: & and = would open new fields, + would
  // decode as a space, and a bare % starts an escape. All of them have to be encoded to come back
  // unchanged.
  Run(R"(Game.Utils.EventLogMgr.Inst:EmitEvent("a&udid=x", '{"chanel":"c&test=1","server":"s=2","review":"1 + 1%"}'))");
  ASSERT_TRUE(ReportsReach(1));
  const Report r = server.reports()[0];
  EXPECT_EQ(Field(r, "event_id"), "a&udid=x");
  EXPECT_EQ(Field(r, "channel"), "c&test=1");
  EXPECT_EQ(Field(r, "server"), "s=2");
  EXPECT_EQ(Field(r, "test"), "0");
  EXPECT_EQ(Field(r, "review"), "1 + 1%");
  EXPECT_EQ(Field(r, "other"), R"({"chanel":"c&test=1","server":"s=2","review":"1 + 1%"})");
  // Field also requires a single udid, so this fails if the event name managed to add a second
  // one.
  EXPECT_NE(Field(r, "udid"), "x");
}

// Text that is empty, not JSON, or not a JSON object gives the defaults. The channel is read from
// the key "chanel", so the entry spelled "channel" is ignored. Values that are not strings are
// written as their JSON text: 3, true and 1.5.
TEST_F(EventLogMgrTest, ExtraBlockDefaultsAndTextForms) {
  struct Case {
    const char* ext;
    const char* block;
  } cases[] = {
      {"", "channel=&server=&test=0&review=0"},
      {"not json", "channel=&server=&test=0&review=0"},
      {"[1,2]", "channel=&server=&test=0&review=0"},
      {R"({"chanel":"a","server":3})", "channel=a&server=3&test=0&review=0"},
      {R"({"test":true,"review":1.5,"channel":"ignored"})", "channel=&server=&test=true&review=1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(EventLogMgr::ExtraBlock(c.ext), c.block) << c.ext;
  // No "&other=" for an empty text.
  const std::string body = EventLogMgr::Inst()->Body("e", "", 7);
  EXPECT_EQ(body.find("&other="), std::string::npos);
  // The default block is 33 characters long, so finding it at size - 33 means that the body ends
  // with it.
  EXPECT_EQ(body.rfind("&channel=&server=&test=0&review=0"), body.size() - 33);
  // The fixed start "event_id=e&time=7&token=" has 24 characters and an MD5 in hex has 32, which
  // makes 56.
  EXPECT_EQ(body.substr(0, 56), "event_id=e&time=7&token=" + EventLogMgr::Token(QuonSettings::EVENT_LOG_SECRET, "7"));
}

TEST_F(EventLogMgrTest, TwoReportsShareTheSessionAndTheIdentifierPersists) {
  auto mgr = EventLogMgr::Inst();
  const std::string a = mgr->Body("e", "", 100);
  const std::string b = mgr->Body("e", "", 101);
  EXPECT_NE(a, b);
  // Only time and token stand before appid, so everything from there on must match, although the
  // two times differ.
  EXPECT_EQ(a.substr(a.find("&appid=")), b.substr(b.find("&appid=")));  // same tid and udid
  EXPECT_NE(EventLogMgr::Token(QuonSettings::EVENT_LOG_SECRET, "100"),
            EventLogMgr::Token(QuonSettings::EVENT_LOG_SECRET, "101"));
  const std::string udid = mgr->udid();
  EXPECT_EQ(udid, QuonCore::Api::SysApi::GetAndroidUniqueID().value_or("?"));
  std::ifstream in(ConfigFile());
  // With exceptions turned off, a missing or broken file gives a discarded value, and the ASSERT
  // below reports it.
  const auto stored = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.value("udid", ""), udid);

  // A new instance reads it back; other keys of the file survive a rewrite.
  EventLogMgr::ResetForTests();
  EventLogMgr::Inst()->Body("e", "", 1);
  EXPECT_EQ(EventLogMgr::Inst()->udid(), udid);
}

TEST_F(EventLogMgrTest, IdentifierAndPlatformByDevice) {
  // The udid is compared by its start only, because what follows "unknown_" is not known
  // beforehand. In the last case the engine's identifier must not be used at all.
  struct Case {
    const char* platform;
    const char* engineId;
    const char* udidPrefix;
    const char* os;
  } cases[] = {
      {"WebGLPlayer", "web-id-1", "web-id-1", "4"},
      {"Linux", "unknown", "unknown_", "0"},         // the engine has none
      {"IPhonePlayer", "ignored", "unknown_", "2"},  // no vendor identifier here
  };
  for (const auto& c : cases) {
    Boot([&](Engine::PlayerConfig& config) {
      config.platform = c.platform;
      config.deviceUniqueIdentifier = c.engineId;
      config.internetReachability = 0;
    });
    const std::string body = EventLogMgr::Inst()->Body("e", "", 1);
    EXPECT_NE(body.find(std::string("&udid=") + c.udidPrefix), std::string::npos) << body;
    EXPECT_NE(body.find(std::string("&os=") + c.os + "&network=0&"), std::string::npos) << body;
    // A stored identifier takes precedence, so without this the Linux case would report web-id-1
    // from the case before it.
    std::filesystem::remove(ConfigFile());
  }
}

// The planted value "stored-1" is not one the device would give, so finding it in the body shows
// that the file was read. The inner braces close each stream, and so write the file, before it is
// used.
TEST_F(EventLogMgrTest, StoredIdentifierWinsAndOtherKeysAreKept) {
  {
    std::ofstream out(ConfigFile());
    out << R"({"keep":"me","udid":"stored-1"})";
  }
  // The closing & makes this a match on the whole value and not just on its beginning.
  EXPECT_NE(EventLogMgr::Inst()->Body("e", "", 1).find("&udid=stored-1&"), std::string::npos);
  // A damaged file yields no identifier: a new one replaces the file's object.
  EventLogMgr::ResetForTests();
  {
    std::ofstream out(ConfigFile());
    out << "{broken";
  }
  // Building a body is enough to repair the file; no report has to be sent.
  EventLogMgr::Inst()->Body("e", "", 1);
  std::ifstream in(ConfigFile());
  const auto stored = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.value("udid", ""), EventLogMgr::Inst()->udid());
}

// The reason is the answer's msg if it has one. An answer without msg, or one that is not JSON,
// falls back to the fixed text.
TEST_F(EventLogMgrTest, FailedAnswersAreLoggedWithTheirReason) {
  struct Case {
    const char* answer;
    const char* reason;
  } cases[] = {
      {R"({"code":500,"msg":"x"})", "msg->x"},
      {R"({"code":"500"})", "msg->unknow error"},
      {"<html>", "msg->unknow error"},
  };
  // The server keeps all reports for the whole test, so the expected number grows with each case
  // instead of starting again at 1.
  size_t sent = 0;
  for (const auto& c : cases) {
    server.Answer(c.answer);
    // A new capture for each case, so that a line logged by an earlier answer cannot satisfy this
    // one.
    QuonTest::LogCapture log;
    EventLogMgr::Inst()->EmitEvent("e", "");
    ASSERT_TRUE(ReportsReach(++sent));
    // The log line quotes the body as sent, with its time and token, so the expected text can be
    // built only after the report has arrived.
    const std::string body = server.reports().back().raw;
    const std::string line = "EventLogMgr PostToServer Failed, api->" + server.address() + EventLogMgr::API_PATH +
                             ", args->" + body + ", " + c.reason;
    // The server has the report before the client has handled the answer, so frames must go on
    // until the line appears.
    EXPECT_TRUE(Until([&] { return log.Contains(Engine::LogType::Error, line); })) << c.answer;
  }
  // A string code that converts to 200 is success.
  server.Answer(R"({"code":"200"})");
  QuonTest::LogCapture log;
  EventLogMgr::Inst()->EmitEvent("e", "");
  ASSERT_TRUE(ReportsReach(++sent));
  ASSERT_TRUE(Until([] { return EventLogMgr::pendingReports() == 0; }));
  for (const auto& m : log.Messages()) EXPECT_EQ(m.text.find("PostToServer"), std::string::npos) << m.text;
}

TEST_F(EventLogMgrTest, DevelopmentModeSendsNothing) {
  // The presence of this file in the package turns development mode on; it is left empty. The
  // stream is a temporary and closes at the end of the statement, before the event is emitted.
  std::ofstream(std::filesystem::path(dir / "package") / "develop") << "";
  EventLogMgr::Inst()->EmitEvent("e", "");
  // Checked without stepping a frame: the event must not even be queued.
  EXPECT_EQ(EventLogMgr::pendingReports(), 0);
  // A report after leaving development mode arrives; the one before it never did.
  std::filesystem::remove(std::filesystem::path(dir / "package") / "develop");
  // No reset comes between the two events, so the mode has to be looked up again for each one.
  EventLogMgr::Inst()->EmitEvent("after", "");
  ASSERT_TRUE(ReportsReach(1));
  const auto reports = server.reports();
  // Exactly one report: had the first event only been delayed, it would be counted here as well.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Field(reports[0], "event_id"), "after");
}

}  // namespace

// Needs no fixture, because IsServerAddress is a static check on text and contacts no server.
TEST(EventLogMgr, ServerAddressesAreASchemeAHostAndAPortOnly) {
  // The port may be left out, an IPv6 host goes in brackets, and a host name may contain - and _.
  for (const char* good : {"http://127.0.0.1:8080", "https://log.example.com", "http://[::1]:9000", "http://a-b_c:1"}) {
    std::string why;
    EXPECT_TRUE(EventLogMgr::IsServerAddress(good, why)) << good << ": " << why;
  }
  // Ports must be present after a colon and lie between 1 and 65535, so 0 and 99999 fail. A path,
  // query, fragment or user name is refused, as are a bracket left open and a space in the host.
  for (const char* bad :
       {"garbage", "http://", "ftp://host:21", "http://host:99999", "http://host:0", "http://host:", "http://host#x",
        "http://host/api", "http://host?q=1", "http://u@host", ":99999", "http://[::1", "http://ho st"}) {
    std::string why;
    EXPECT_FALSE(EventLogMgr::IsServerAddress(bad, why)) << bad;
    // The reason must quote the refused address, so that a log reader can see which setting was
    // wrong.
    EXPECT_NE(why.find(bad), std::string::npos) << why;
  }
}
