// The script surface of voice: a script records, saves, and plays its recording back.
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "lua/LuaEnv.h"
#include "scriptapi/LuaAudioApi.h"

namespace {

// Each Run call loads its own chunk, so Lua locals end with it. What later steps need, such as the
// path, the player and the results, lives in the global `voice` table.
struct LuaAudioApiTest : QuonTest::AudioFixture {
  QuonLua::LuaEnv env;
  void SetUp() override {
    Boot("tone:300");
    QuonCore::Api::RegisterLuaAudioApi(env);
  }
  // A failed Lua assert comes back as an error result and fails the test here. ASSERT_TRUE returns
  // only from this helper, not from the calling test.
  void Run(const std::string& code) {
    const auto result = env.DoString(code, "test");
    ASSERT_TRUE(result.ok()) << result.error();
  }
  // Wraps the expression in a global Lua function so its value can be fetched as a bool. `and true
  // or false` turns nil and other non-boolean values into a real boolean. A chunk that does not
  // load, or a call without a value, reads as false.
  bool Flag(const std::string& expression) {
    if (!env.DoString("function __flag() return (" + expression + ") and true or false end", "flag")) return false;
    return env.GetFunction("__flag").Invoke<bool>().value_or(false);
  }
};

TEST_F(LuaAudioApiTest, AScriptRecordsSavesAndPlaysItsRecordingBack) {
  // With nothing recorded, SaveRecord must refuse by its return value alone, so its callback
  // raises an error if it is ever called.
  Run(R"(
    local Api, E = QuonCore.Api.AudioApi, QuonCore.Audio.AudioOperError
    voice = { results = {} }
    assert(Api.SaveRecord(1, function() error("never") end) == E.AudioNoData)
    assert(Api.StartRecord(3, 8000) == E.None)
    assert(Api.StartRecord(3, 8000) == E.IsRecording)
  )");
  Frame(1.5);
  Run(R"(
    local Api, E = QuonCore.Api.AudioApi, QuonCore.Audio.AudioOperError
    assert(Api.GetRecordVolumn(1024) > 0.4)
    assert(Api.EndRecord() == E.None)
    assert(Api.SaveRecord(3, nil) == E.ArgumentError)
    assert(Api.SaveRecord(1, function(path, ok) voice.path, voice.ok = path, ok end) == E.None)
  )");
  ASSERT_TRUE(FramesUntil([&] { return Flag("voice.path ~= nil"); }));
  ASSERT_TRUE(Flag("voice.ok"));
  Run(R"(
    local Api, R = QuonCore.Api.AudioApi, QuonCore.Audio.AudioPlayResult
    voice.player = Api.CreateAudioPlayer()
    voice.listen = function(result) voice.results[#voice.results + 1] = result end
    voice.player:Play(voice.path, false, voice.listen)
  )");
  // Results are appended, so the count shows how many reports came. A report of the interrupted
  // playback would add an entry and break the Start, Start, End sequence checked below.
  ASSERT_TRUE(FramesUntil([&] { return Flag("#voice.results == 1"); }));
  // The same Lua function again: the interrupted playback is not reported to it.
  Run("voice.player:Play(voice.path, false, voice.listen)");
  ASSERT_TRUE(FramesUntil([&] { return Flag("#voice.results == 2"); }));
  Run(R"(
    local Api, R = QuonCore.Api.AudioApi, QuonCore.Audio.AudioPlayResult
    assert(voice.results[1] == R.Start and voice.results[2] == R.Start)
    assert(Api.IsPlaying(voice.player))
    assert(math.abs(voice.player:GetAudioLength() - 1.5) < 0.001)
    Api.SetVolume(voice.player, 0.5)
    assert(not Api.IsPlaying(nil))
  )");
  // 1.6 s runs past the 1.5 s clip, so End must have arrived and the player must be idle.
  Frame(1.6);
  ASSERT_TRUE(Flag("#voice.results == 3 and voice.results[3] == QuonCore.Audio.AudioPlayResult.End"));
  EXPECT_FALSE(Flag("QuonCore.Api.AudioApi.IsPlaying(voice.player)"));
}

}  // namespace
