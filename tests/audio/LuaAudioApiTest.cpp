// The script surface of voice: a script records, saves, and plays its recording back.
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BuiltinResources.h"
#include "lua/LuaEnv.h"
#include "scriptapi/LuaAudioApi.h"
#include "scriptapi/LuaEngineObjectApi.h"
#include "scriptapi/LuaResourceApi.h"
#include "scriptapi/LuaUI.h"

namespace {

// Adds a Lua environment with the audio functions registered to the booted player. gtest runs
// TearDown before the members are destroyed, so the audio manager lets go of its players while the
// environment that owns the script callbacks still exists.
struct LuaAudioApiTest : QuonTest::AudioFixture {
  QuonLua::LuaEnv env;
  void SetUp() override {
    Boot("tone:300");
    QuonCore::Api::RegisterLuaAudioApi(env);
  }
  // Replaces the fixture's own TearDown, so it has to call that explicitly. The resource cache is
  // emptied first, while the engine player is still there.
  void TearDown() override {
    Engine::BuiltinResources::ClearCache();
    AudioFixture::TearDown();
  }
  // A failed Lua assert comes back as an error result and fails the test with its message. The
  // ASSERT leaves only this helper, so the test body carries on after it.
  void Run(const std::string& code) {
    const auto result = env.DoString(code, "test");
    ASSERT_TRUE(result.ok()) << result.error();
  }
  // Wraps the expression in a global Lua function to get its value into C++; "and true or false"
  // turns whatever it yields into a real boolean. An expression that does not compile or raises an
  // error also reads as false.
  bool Flag(const std::string& expression) {
    if (!env.DoString("function __flag() return (" + expression + ") and true or false end", "flag")) return false;
    return env.GetFunction("__flag").Invoke<bool>().value_or(false);
  }
};

TEST_F(LuaAudioApiTest, AScriptRecordsSavesAndPlaysItsRecordingBack) {
  // voice is a global so that later chunks and Flag can reach it, whereas the locals end with
  // their chunk and are declared again in each. The first save is refused, and its callback raises
  // an error should it ever be called.
  Run(R"(
    local Api, E = QuonCore.Api.AudioApi, QuonCore.Audio.AudioOperError
    voice = { results = {} }
    assert(Api.SaveRecord(1, function() error("never") end) == E.AudioNoData)
    assert(Api.StartRecord(3, 8000) == E.None)
    assert(Api.StartRecord(3, 8000) == E.IsRecording)
  )");
  Frame(1.5);
  // The tone peaks at 0.5, so 0.4 leaves some margin. The wrong format is refused even without a
  // callback, before the valid save is started.
  Run(R"(
    local Api, E = QuonCore.Api.AudioApi, QuonCore.Audio.AudioOperError
    assert(Api.GetRecordVolumn(1024) > 0.4)
    assert(Api.EndRecord() == E.None)
    assert(Api.SaveRecord(3, nil) == E.ArgumentError)
    assert(Api.SaveRecord(1, function(path, ok) voice.path, voice.ok = path, ok end) == E.None)
  )");
  // Path and ok are set by one assignment, so once the path is there ok can be read too.
  ASSERT_TRUE(FramesUntil([&] { return Flag("voice.path ~= nil"); }));
  ASSERT_TRUE(Flag("voice.ok"));
  // The listener is stored in voice because the second Play must pass the identical function
  // value; a new closure would count as another listener.
  Run(R"(
    local Api, R = QuonCore.Api.AudioApi, QuonCore.Audio.AudioPlayResult
    voice.player = Api.CreateAudioPlayer()
    voice.listen = function(result) voice.results[#voice.results + 1] = result end
    voice.player:Play(voice.path, false, voice.listen)
  )");
  ASSERT_TRUE(FramesUntil([&] { return Flag("#voice.results == 1"); }));
  // The same Lua function again: the interrupted playback is not reported to it.
  Run("voice.player:Play(voice.path, false, voice.listen)");
  ASSERT_TRUE(FramesUntil([&] { return Flag("#voice.results == 2"); }));
  // Two Starts without an End between them show that the script function was recognised as the
  // same listener. 1.5 s are 12000 samples, exactly 75 AMR frames, so the length survives the
  // encoding uncut.
  Run(R"(
    local Api, R = QuonCore.Api.AudioApi, QuonCore.Audio.AudioPlayResult
    assert(voice.results[1] == R.Start and voice.results[2] == R.Start)
    assert(Api.IsPlaying(voice.player))
    assert(math.abs(voice.player:GetAudioLength() - 1.5) < 0.001)
    Api.SetVolume(voice.player, 0.5)
    assert(not Api.IsPlaying(nil))
  )");
  // No time passed while waiting for the decode, so this single step goes beyond the 1.5 s and
  // brings the End.
  Frame(1.6);
  ASSERT_TRUE(Flag("#voice.results == 3 and voice.results[3] == QuonCore.Audio.AudioPlayResult.End"));
  EXPECT_FALSE(Flag("QuonCore.Api.AudioApi.IsPlaying(voice.player)"));
}

TEST_F(LuaAudioApiTest, AScriptPlaysALoadedClipAndReachesThePlayersParts) {
  QuonCore::Api::RegisterLuaResourceApi(env);
  QuonCore::Api::RegisterLuaUI(env);
  QuonCore::Api::RegisterLuaEngineObjectApi(env);
  std::filesystem::create_directories(dir / "builtin/Builtin/Sound");
  // The 4000 values are interleaved for two channels, so the clip has 2000 samples per channel,
  // which at 8000 Hz last 0.25 s.
  const std::vector<float> tone(4000, 0.25f);  // 0.25 s, stereo frames at 8000 Hz
  QuonTest::WriteAll(dir / "builtin/Builtin/Sound/beep.wav", Engine::WriteWav16(tone, 2, 8000));
  // A loaded clip needs no worker, so Start is already in the list when Play returns. The last
  // call passes a number to show that the binding rejects it with a Lua error; the final true
  // makes find search for plain text instead of a pattern.
  Run(R"(
    local Api, R = QuonCore.Api.AudioApi, QuonCore.Audio.AudioPlayResult
    local err, clip = QuonCore.Api.ResourceApi.Load("Builtin/Sound/beep.wav")
    assert(err == 0 and clip, tostring(err))
    assert(clip.name == "beep" and clip.channels == 2 and clip.frequency == 8000, clip.name)
    assert(clip.samples == 2000 and math.abs(clip.length - 0.25) < 1e-6)
    voice = { results = {} }
    voice.player = Api.CreateAudioPlayer()
    assert(voice.player.transform.name == "AudioPlayer")
    assert(voice.player.audioSource.clip == nil)
    voice.player:Play(clip, false, function(r) voice.results[#voice.results + 1] = r end)
    assert(#voice.results == 1 and voice.results[1] == R.Start)
    assert(voice.player.audioSource.clip == clip and voice.player.audioSource.isPlaying)
    local ok, why = pcall(voice.player.Play, voice.player, 5, false, nil)
    assert(not ok and why:find("string|Engine.AudioClip expected, got number", 1, true), why)
  )");
  Frame(0.3);
  ASSERT_TRUE(Flag("#voice.results == 2 and voice.results[2] == QuonCore.Audio.AudioPlayResult.End"));
  // The source is fetched before Release because the player answers nil afterwards. The script's
  // reference remains, and IsNull reports that the engine object behind it is gone.
  Run(R"(
    local source = voice.player.audioSource
    voice.player:Release()
    assert(voice.player.transform == nil and voice.player.audioSource == nil)
    assert(QuonCore.Api.EngineObjectApi.IsNull(source))
  )");
}

}  // namespace
