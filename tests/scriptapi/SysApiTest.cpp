// QuonCore.Api.SysApi from Lua: argument checks, files, out-values, callbacks on the
// main thread, the screenshot, logging and the utilities.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LuaTestSupport.h"
#include "TempDir.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "core/ThreadMgr.h"
#include "diagnostics/LogHandler.h"
#include "engine/player/Player.h"
#include "native/NativeApi.h"
#include "native/binding/NativeLibrary.h"
#include "scriptapi/ScriptApi.h"
#include "scriptapi/SysApi.h"
#include "storage/IOUtils.h"

using namespace QuonCore;
using Engine::LogType;

namespace {

using ControlFn = int32_t (*)(const char*, const char*);
using QueryFn = int64_t (*)(const char*, const char*);

// Sets up the engine, the native library and the script API around the Lua state of the base
// fixture. The persistent folder is a temporary one, so relative paths in the scripts land under
// `dir`, and the screen is 320 by 200, which the size and screenshot tests rely on.
struct SysApiTest : QuonTest::LuaFixture {
  QuonTest::TempDir dir;
  std::unique_ptr<Engine::Player> player;

  // The order matters: the library path comes first because Control binds from that library, and
  // the API is registered last, once the player, the coroutines, the native layer and the globals
  // are up.
  void SetUp() override {
    Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    // The library keeps its host state for the whole process, so events or text left by an earlier
    // test are dropped before anything reads them.
    Control("reset", "{}");
    Engine::PlayerConfig config;
    config.persistentDataPath = dir.path();
    config.screenWidth = 320;
    config.screenHeight = 200;
    player = std::make_unique<Engine::Player>(config);
    Util::IOUtils::ResetForTests();
    GameTime::UpdateFrameTime();
    CoroutineMgr::Init();
    Native::NativeApi::Load();
    GlobalDefine::Init(nullptr);
    Api::RegisterAll(env);
  }
  // The Lua environment is closed while the player still exists, and the player goes after it. The
  // library is reset last, once nothing here can raise further events in it.
  void TearDown() override {
    Util::LogHandler::Release();
    Native::NativeApi::Unload();
    Util::Thread::ThreadMgr::Release();
    CoroutineMgr::Release();
    GlobalDefine::ResetForTests();
    // The source is held statically, so without this a lambda installed by one test would still
    // answer in the next.
    Api::SysApi::SetProtobufferSource(nullptr);
    QuonTest::LuaFixture::TearDown();
    player.reset();
    Control("reset", "{}");
  }
  // Calls the library's own entry point past the API under test, so a test can play the part of
  // the platform. The result is 0 when the symbol cannot be bound, which a caller expecting 1 sees
  // as a failure.
  static int32_t Control(const char* command, const char* args) {
    auto f = reinterpret_cast<ControlFn>(Native::NativeLibrary::Bind("HostControl"));
    return f ? f(command, args) : 0;
  }
  // The fallback is -1 and not 0, so a library without the symbol cannot pass for one with zero
  // pending events.
  static int64_t Query(const char* name) {
    auto f = reinterpret_cast<QueryFn>(Native::NativeLibrary::Bind("HostQuery"));
    return f ? f(name, "{}") : -1;
  }
  // The frame as CoreMain drives it: finished worker tasks report in it.
  void Frame() {
    player->Step(1.0f / 30);
    Util::Thread::ThreadMgr::Update();
  }
  // Hands Frame to the base helper of the same name. Stepping the player alone would leave
  // finished worker tasks unreported, and a script waiting for a file callback would run out of
  // frames.
  bool FramesUntil(const std::string& expression) {
    return LuaFixture::FramesUntil(expression, [this] { Frame(); });
  }
};

// Bad arguments yield false, nil, -1 or no call at all, depending on the function. One shared
// callback goes to the asynchronous functions, so a single flag tells whether one of them ran it.
// GetRandomInt(5, 5) is a valid empty range and gives its lower bound.
TEST_F(SysApiTest, ArgumentChecksGiveTheNeutralResult) {
  Run(R"(
    local S = QuonCore.Api.SysApi
    called = false
    local f = function() called = true end
    assert(S.GetFileLength("") == -1)
    assert(S.Copy("a.txt", "") == false and S.Move("", "b") == false and S.CopyDirectory("", "") == false)
    assert(S.Exists("") == false and S.Delete("") == false and S.CreateFolder("") == false)
    assert(S.CreateText("") == nil and S.OpenBinary("") == nil)
    assert(S.GetAppMetaData("") == nil and S.EscapeUrl("") == nil and S.UnEscapeUrl(nil) == nil)
    assert(S.CreateQRCode("", "t", "") == false and S.SaveThumbnail("a.png", "b.png", 10, 0, true, false, false) == false)
    assert(S.CheckPermission("") == false and S.CaptureScreenshot("") == false)
    assert(S.Alert("t", "m", {"ok"}, f) == false and S.SetAudioCategory("x") == false)
    S.SelectImage(f, 0)
    S.SelectImage(nil, 3)
    S.CropImage("", f)
    S.Photograph("", f)
    S.RequestPermission("", f)
    S.GetClipboardText(nil)
    S.ReadAsync("", f)
    S.WriteTextAsync("x.txt", nil, f)
    S.CheckMute(f)
    S.CheckPermissionAsync("camera", f)
    assert(S.GetRandomInt(5, 5) == 5)
    assert(S.GetMac() == "unknown" and S.GetAdId() == nil and S.IsJailBreak() == false)
    assert(S.ExistInAppDirectory("x") == false and S.GetCommandLineArgs() == nil)
  )");
  // A reversed range is the exception here: it raises a Lua error instead of giving a neutral
  // value.
  EXPECT_NE(ErrorOf("QuonCore.Api.SysApi.GetRandomInt(3, 2)").find("minValue is greater than maxValue"),
            std::string::npos);
  // A callback queued by mistake would run in a later frame, so checking the flag straight away
  // would prove nothing.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(*Eval<bool>("called"));
  EXPECT_EQ(Query("pendingEvents"), 0);  // no request reached the library
  // WriteTextAsync got nil for its text, which must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
}

// The reads start inside the callback of the text write, so the text file is complete by then. The
// calls use relative paths, while the callbacks get the full path under the persistent folder.
TEST_F(SysApiTest, FilesAreReadAndWrittenUnderThePersistentFolder) {
  Run(R"(
    local S = QuonCore.Api.SysApi
    result = {}
    S.WriteAsync("data/bytes.bin", "a\0b\255", function(path, ok) result.wrote = ok and path end)
    S.WriteTextAsync("data/text.txt", "文字", function(path, ok)
      S.ReadTextAsync("data/text.txt", function(p, text) result.text = text end)
      S.ReadAsync("data/bytes.bin", function(p, bytes) result.bytes = bytes end)
      S.ReadTextAsync("data/missing.txt", function(p, text) result.missing = (text == nil) and p end)
    end)
    assert(S.CreateFolder("data"))
    local f = S.CreateText("data/lines.txt")
    f:WriteLine("one")
    f:Write("two")
    f:Close()
    result.lines = S.OpenRead("data/lines.txt"):ReadToEnd()
  )");
  ASSERT_TRUE(FramesUntil("result.text ~= nil and result.bytes ~= nil and result.missing ~= nil"));
  EXPECT_EQ(Eval<std::string>("result.wrote"), dir / "data/bytes.bin");
  EXPECT_EQ(Eval<std::string>("result.text"), "文字");
  // The length is given because the bytes hold a zero; built from the bare literal, the string
  // would end after "a". Lua's decimal \255 is the same byte as \xFF here.
  EXPECT_EQ(Eval<std::string>("result.bytes"), std::string("a\0b\xFF", 4));
  // The script stores the path when the text is nil and false otherwise, so this one value proves
  // both that the callback ran and that it reported no content.
  EXPECT_EQ(Eval<std::string>("result.missing"), dir / "data/missing.txt");
  EXPECT_EQ(Eval<std::string>("result.lines"), "one\ntwo");
  EXPECT_EQ(Eval<int64_t>("QuonCore.Api.SysApi.GetFileLength('data/bytes.bin')"), 4);
  EXPECT_EQ(Eval<std::string>("QuonCore.Api.SysApi.GetDocumentPath()"), dir.path());
}

// A function with several out-values returns them side by side, in order. GetMemoryInfo accepts
// three numbers in the places of its out-values and still returns three.
TEST_F(SysApiTest, OutValuesAreMultipleReturns) {
  Run(R"(
    local S = QuonCore.Api.SysApi
    sw, sh = S.GetScreenSize()
    ww, wh = S.GetWindowsResolution()
    used, avail, total = S.GetMemoryInfo(0, 0, 0)
    shared, code = S.ReadShareMemory("name")
    S.SetScreenSize(640, 480, false)
    nw, nh = S.GetScreenSize()
  )");
  EXPECT_EQ(Eval<int>("sw"), 320);
  EXPECT_EQ(Eval<int>("sh"), 200);
  EXPECT_EQ(Eval<int>("ww + wh"), 0);
  EXPECT_GT(*Eval<int64_t>("used"), 0);
  EXPECT_GE(*Eval<int64_t>("total"), *Eval<int64_t>("avail"));
  EXPECT_TRUE(*Eval<bool>("shared == nil and code == -1"));
  // The new size is visible to the next GetScreenSize call, with no frame stepped in between.
  EXPECT_TRUE(*Eval<bool>("nw == 640 and nh == 480"));
}

// A space becomes "+", so a real plus has to become %2B or the two could not be told apart on the
// way back. The three UTF-8 bytes of 中 are E4 B8 AD. Malformed escapes such as %zz and a cut %4
// pass through unchanged.
TEST_F(SysApiTest, UrlEscapingRoundTripsAndRandomNumbersStayInBounds) {
  // The upper bound is exclusive, so -2..3 has five values, and 2000 draws miss one of them with
  // negligible probability. Seconds are read before milliseconds, so a tick between the calls
  // makes a difference of 1. The byte 255 is not valid UTF-8 and turns into U+FFFD, the bytes 239
  // 191 189.
  Run(R"(
    local S = QuonCore.Api.SysApi
    for _, text in ipairs({"a b&c=d", "中文/路径?x=1", "100%", "~-._"}) do
      assert(S.UnEscapeUrl(S.EscapeUrl(text)) == text, text)
    end
    assert(S.EscapeUrl("a b+中") == "a+b%2B%E4%B8%AD")
    assert(S.UnEscapeUrl("%zz%4") == "%zz%4")
    local seen = {}
    for i = 1, 2000 do
      local v = S.GetRandomInt(-2, 3)
      assert(v >= -2 and v < 3, v)
      seen[v] = true
    end
    for v = -2, 2 do assert(seen[v], v) end
    local s, ms = S.GetTimeS(), S.GetTimeMS()
    assert(ms // 1000 - s <= 1 and s > 1700000000)
    assert(S.ByteArrayToString("ok\255") == "ok\239\191\189" and S.GetByteArrayLength(nil) == 0)
  )");
}

TEST_F(SysApiTest, TheScreenshotIsAPngOfTheScreenSizeAndSaysNoRendererDrewIt) {
  EXPECT_TRUE(*Eval<bool>("QuonCore.Api.SysApi.CaptureScreenshot('shots/a/screen.png')"));
  std::ifstream in(dir / "shots/a/screen.png", std::ios::binary);
  // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, then
  // width and height of 4 each. The zero fill makes a missing file fail the check below.
  std::string header(24, '\0');
  in.read(header.data(), 24);
  ASSERT_EQ(header.substr(1, 3), "PNG");
  // PNG stores its numbers with the high byte first: a width of 320 is the bytes 0, 0, 1, 64, that
  // is 256 + 64.
  auto be32 = [&](size_t at) {
    return (uint8_t(header[at]) << 24) | (uint8_t(header[at + 1]) << 16) | (uint8_t(header[at + 2]) << 8) |
           uint8_t(header[at + 3]);
  };
  EXPECT_EQ(be32(16), 320u);
  EXPECT_EQ(be32(20), 200u);
  EXPECT_TRUE(log.Contains(LogType::Warning, "no renderer is attached"));
}

TEST_F(SysApiTest, CallbacksFromTheLibraryRunOnTheMainThread) {
  Run(R"(
    local S = QuonCore.Api.SysApi
    got = {}
    S.SetClipboardText("粘贴")
    S.GetClipboardText(function(text) got.clip = text end)
    S.SetAppListener(function(event, arg) got.event = event end)
    S.RequestPermission("android.permission.CAMERA", function(answer) got.permission = answer end)
  )");
  // Raised from the library's side, as a platform event would be. The listener set above must see
  // it as EVENT_ANDROID_BACK once frames have run.
  Control("raise", R"({"id": 51, "args": [4]})");
  ASSERT_TRUE(FramesUntil("got.clip ~= nil and got.event ~= nil and got.permission ~= nil"));
  EXPECT_EQ(Eval<std::string>("got.clip"), "粘贴");
  EXPECT_EQ(Eval<bool>("got.event == QuonCore.Native.NativeEvent.EVENT_ANDROID_BACK"), true);
  EXPECT_FALSE(Logged(LogType::Error, "off the main thread"));
}

// A shorter colour table changes the leading parts and keeps the rest, so {1, 0.5} over {0.2, 0.4,
// 0.6, 0.8} gives 1 0.5 0.6 0.8. Five parts are refused with an error, which select picks out of
// the pcall results.
TEST_F(SysApiTest, ScriptsShowTheEditBoxInTheirStyle) {
  Run(R"(
    local Input = QuonCore.Native.Input
    local Edit = Input.NativeEditDialog
    style = Input.NativeEditTextStyle.New()
    style.textColor = {0.2, 0.4, 0.6, 0.8}
    style.textColor = {1, 0.5}  -- blue and alpha stay
    color = string.format('%g %g %g %g', table.unpack(style.textColor))
    tooMany = select(2, pcall(function() style.textColor = {1, 1, 1, 1, 1} end))
    style.maxLength = 3
    Edit.onInputCover = function() shown = Edit.currentState end
    Edit.onInputTextChanged = function(text) typed = text end
    Edit.ShowEditDialog("ab", style)
    waiting = Edit.currentState
  )");
  EXPECT_EQ(Eval<std::string>("color"), "1 0.5 0.6 0.8");
  EXPECT_NE(Eval<std::string>("tooMany").value_or("").find("textColor takes {r, g, b, a}, got 5 parts"),
            std::string::npos);
  // Showing is asynchronous: the call returns in WaitShow, and the state becomes Show when the
  // library's answer is handled in a later frame.
  EXPECT_EQ(Eval<bool>("waiting == QuonCore.Native.Input.NativeEditDialog.State.WaitShow"), true);
  ASSERT_TRUE(FramesUntil("shown ~= nil"));
  EXPECT_EQ(Eval<bool>("shown == QuonCore.Native.Input.NativeEditDialog.State.Show"), true);
  ASSERT_EQ(Control("editType", R"({"text": "cdef"})"), 1);  // the style's maxLength holds
  ASSERT_TRUE(FramesUntil("typed ~= nil"));
  // "ab" was shown and "cdef" typed after it; of those six characters the limit of 3 leaves "abc".
  EXPECT_EQ(Eval<std::string>("typed"), "abc");
}

// The script handler is set before the log is stopped and still gets the error after the restart.
// It has run by the time it is checked, without a frame being stepped.
TEST_F(SysApiTest, LoggingCanBeStoppedAndStartedAndErrorsReachTheScriptHandler) {
  Util::LogHandler::Init(false);
  Run(R"(
    local S = QuonCore.Api.SysApi
    S.SetErrorLogHandler(function(message, stack) lastError = message end)
    S.StopLog()
  )");
  EXPECT_FALSE(Util::LogHandler::isStart());
  Run("QuonCore.Api.SysApi.StartLog()");
  EXPECT_TRUE(Util::LogHandler::isStart());
  Engine::Log::Error("脚本应看到的错误");
  EXPECT_EQ(Eval<std::string>("lastError"), "脚本应看到的错误");
}

TEST_F(SysApiTest, ProtobuffersComeFromTheInstalledSource) {
  EXPECT_TRUE(*Eval<bool>("QuonCore.Api.SysApi.LoadProtobuffer('msg') == nil"));
  Api::SysApi::SetProtobufferSource([](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    if (name != "msg") return std::nullopt;
    return std::vector<uint8_t>{1, 0, 2};
  });
  // The middle byte is zero, so the length of 3 is spelled out; a result cut at the zero would
  // have length 1.
  EXPECT_EQ(Eval<std::string>("QuonCore.Api.SysApi.LoadProtobuffer('msg')"), std::string("\1\0\2", 3));
  EXPECT_TRUE(*Eval<bool>("QuonCore.Api.SysApi.LoadProtobuffer('other') == nil"));
}

}  // namespace
