#include "LuaAudioApi.h"

#include <memory>
#include <string>

#include "LuaEngineObjectApi.h"
#include "audio/AudioMgr.h"
#include "engine/core/GameObject.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

// What AudioPlayer:Play plays: an AMR file by path, or a ready-made clip.
struct LuaPlaySource {
  std::string path;
  std::shared_ptr<Engine::AudioClip> clip;
};

// A play callback: nil is none; the Lua function's identity is its key, so passing the
// same function again counts as the same listener.
struct LuaPlayCallback {
  Audio::AudioPlayCallback callback;
};

}  // namespace QuonCore::Api

template <>
struct QuonLua::LuaType<QuonCore::Api::LuaPlayCallback> {
  static constexpr const char* kLuaName = "(fun(p1: QuonCore.Audio.AudioPlayResult))?";
  static QuonCore::Api::LuaPlayCallback Check(lua_State* L, int index) {
    LuaFunction function = LuaType<LuaFunction>::Check(L, index);
    if (!function) return {};
    const void* key = lua_topointer(L, index);
    return {QuonCore::Audio::AudioPlayCallback(
        [function = std::move(function)](QuonCore::Audio::AudioPlayResult result) {
          function.Call(static_cast<int32_t>(result));
        },
        key)};
  }
};

template <>
struct QuonLua::LuaType<QuonCore::Api::LuaPlaySource> {
  static constexpr const char* kLuaName = "string|Engine.AudioClip";
  static QuonCore::Api::LuaPlaySource Check(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) return {QuonLua::LuaType<std::string>::Check(L, index), nullptr};
    // A clip may also arrive as a plain Engine.Object (a loader that did not know its kind).
    if (detail::IsObjectOf(L, index, &detail::ClassKey<Engine::Object>::key)) {
      auto clip = std::dynamic_pointer_cast<Engine::AudioClip>(CheckObject<Engine::Object>(L, index));
      if (!clip) detail::ThrowTypeError(L, index, kLuaName);
      return {{}, std::move(clip)};
    }
    if (!detail::IsObjectOf(L, index, &detail::ClassKey<Engine::AudioClip>::key)) {
      detail::ThrowTypeError(L, index, kLuaName);
    }
    return {{}, CheckObject<Engine::AudioClip>(L, index)};
  }
};

namespace QuonCore::Api {
namespace {

using Audio::AudioMgr;
using Audio::AudioOperError;
using Audio::AudioPlayer;
using Audio::AudioPlayResult;

}  // namespace

void RegisterLuaAudioApi(QuonLua::LuaEnv& env) {
  QuonLua::LuaEnum<AudioOperError>(env, "QuonCore.Audio.AudioOperError", "Result of the recorder's operations")
      .Value("None", AudioOperError::None, "success")
      .Value("ArgumentError", AudioOperError::ArgumentError, "SaveRecord: a format other than 1 (AMR) or 2 (MP3)")
      .Value("FileNotExist", AudioOperError::FileNotExist, "a file to read is missing")
      .Value("AudioNoData", AudioOperError::AudioNoData, "SaveRecord before any finished recording")
      .Value("NoMicrophone", AudioOperError::NoMicrophone, "the device has no microphone")
      .Value("IsRecording", AudioOperError::IsRecording, "StartRecord while a recording is open")
      .Value("IsNotRecording", AudioOperError::IsNotRecording,
             "EndRecord without an open recording, or StartRecord the microphone refused")
      .Value("WriteFileError", AudioOperError::WriteFileError, "the encoded file could not be written")
      .Value("ReadFileError", AudioOperError::ReadFileError, "a file could not be read")
      .Value("NetError", AudioOperError::NetError, "a transfer failed")
      .Value("RecordTooShort", AudioOperError::RecordTooShort,
             "EndRecord less than a second after StartRecord; the previous recording is kept")
      .Value("ZeroVoice", AudioOperError::ZeroVoice, "EndRecord of a silent recording (it can still be saved)");
  QuonLua::LuaEnum<AudioPlayResult>(env, "QuonCore.Audio.AudioPlayResult", "What a player's callback is told")
      .Value("Start", AudioPlayResult::Start, "playback started")
      .Value("End", AudioPlayResult::End, "playback was stopped, or replaced by another callback's Play")
      .Value("ArgsError", AudioPlayResult::ArgsError, "an empty path or no clip, or the player is released")
      .Value("FileNotExist", AudioPlayResult::FileNotExist, "no file at the path")
      .Value("ReadError", AudioPlayResult::ReadError, "the file could not be read")
      .Value("DecodeError", AudioPlayResult::DecodeError, "the file is not AMR audio or holds no samples");

  // Engine objects: EngineObjectApi.IsNull and GlobalCache take them.
  RegisterEngineObjectClass<Engine::AudioClip>();
  RegisterEngineObjectClass<Engine::AudioSource>();
  QuonLua::LuaClass<Engine::AudioClip>(env, "Engine.AudioClip", "Audio samples in memory")
      .Property("name", [](const Engine::AudioClip& c) { return c.name(); }, {"the clip's name"})
      .Property("length", [](const Engine::AudioClip& c) { return c.length(); }, {"length in seconds"})
      .Property("samples", [](const Engine::AudioClip& c) { return c.samples(); }, {"samples per channel"})
      .Property("frequency", [](const Engine::AudioClip& c) { return c.frequency(); }, {"sample rate in Hz"})
      .Property("channels", [](const Engine::AudioClip& c) { return c.channels(); }, {"number of channels"});
  QuonLua::LuaClass<Engine::AudioSource>(env, "Engine.AudioSource", "The component that plays a clip")
      .Property("clip", [](const Engine::AudioSource& s) { return s.clip(); }, {"the clip it plays; nil for none"})
      .Property("loop", [](const Engine::AudioSource& s) { return s.loop(); }, {"whether the clip repeats"})
      .Property("volume", [](const Engine::AudioSource& s) { return s.volume(); }, {"volume, 0 to 1"})
      .Property("time", [](const Engine::AudioSource& s) { return s.time(); }, {"play position in seconds"})
      .Property("isPlaying", [](const Engine::AudioSource& s) { return s.isPlaying(); }, {"whether it sounds now"});

  const QuonLua::LuaParam loop{"loop", "start again at the end"};
  const QuonLua::LuaParam callback{
      "callback", "told Start, then End when stopped, or the error; nil for none", {}, {"result"}};
  QuonLua::LuaClass<AudioPlayer>(env, "QuonCore.Audio.AudioPlayer",
                                 "A voice or clip player with its own scene object and audio source")
      .Method("Play",
              [](AudioPlayer& self, LuaPlaySource source, bool loop, LuaPlayCallback callback) {
                if (source.clip) {
                  self.Play(std::move(source.clip), loop, std::move(callback.callback));
                } else {
                  self.Play(source.path, loop, std::move(callback.callback));
                }
              },
              {.text = "Plays an AMR file (decoded on a worker first) or a clip (at once); stops what played before",
               .params = {{"audioPath", "path of an AMR file, application assets included", "string"}, loop, callback},
               .overloads = {{{{"clip", "the clip to play", "Engine.AudioClip"},
                               {"loop", "start again at the end", "boolean"},
                               {"callback", "", "(fun(result: QuonCore.Audio.AudioPlayResult))?"}}}}})
      .Property("transform",
                [](const AudioPlayer& self) {
                  auto* t = self.transform();
                  return Engine::Object::IsNull(t)
                             ? nullptr
                             : std::static_pointer_cast<Engine::GameObject>(t->shared_from_this());
                },
                {"the player's scene object; nil once released"})
      .Property("audioSource",
                [](const AudioPlayer& self) {
                  auto* s = self.audioSource();
                  return s ? s->SharedAs<Engine::AudioSource>() : nullptr;
                },
                {"the player's audio source; nil once released"})
      .Method("Stop", &AudioPlayer::Stop,
              {"Stops and rewinds; the callback is dropped", {{"notify", "tell the callback End first"}}})
      .Method("SetVolume", &AudioPlayer::SetVolume, {"Sets the source's volume", {{"volume", "0 to 1"}}})
      .Method("GetPlayTime", &AudioPlayer::GetPlayTime,
              {.text = "The play position", .returns = "seconds; -1 once released"})
      .Method("GetAudioLength", &AudioPlayer::GetAudioLength,
              {.text = "The length of the clip last played", .returns = "seconds; -1 without a clip"})
      .Method("Seek", &AudioPlayer::Seek, {"Moves the play position of the current clip", {{"time", "seconds"}}})
      .Method("Pause", &AudioPlayer::Pause, {"Pauses while playing"})
      .Method("Resume", &AudioPlayer::Resume, {"Continues after Pause"})
      .Method("Clear", &AudioPlayer::Clear, {"Stops without telling the callback and drops the clip"})
      .Method("Release", &AudioPlayer::Release,
              {"Stops (telling the callback End) and destroys the player's scene object and source"});

  QuonLua::LuaStaticClass(env, "QuonCore.Api.AudioApi", "Audio players and the single voice recorder")
      .Function("CreateAudioPlayer", [] { return AudioMgr::CreatePlayer(); },
                {.text = "A player from the pool, or a new one", .notNil = true})
      .Function("SetVolume",
                [](std::shared_ptr<AudioPlayer> player, float volume) {
                  if (player) player->SetVolume(volume);
                },
                {"Sets a player's volume; nothing for nil", {{"player"}, {"volume", "0 to 1"}}})
      .Function("IsPlaying", [](std::shared_ptr<AudioPlayer> player) { return player && player->IsPlaying(); },
                {"Whether the player's source exists and is playing; false for nil", {{"player"}}})
      .Function("StartRecord",
                [](int32_t seconds, int32_t sameplerate) {
                  return AudioMgr::GetRecorder().StartRecord(seconds, sameplerate);
                },
                {"Opens a microphone recording",
                 {{"seconds", "longest length the recording may reach"}, {"sameplerate", "sample rate in Hz"}},
                 "None, or why nothing records"})
      .Function("EndRecord", [] { return AudioMgr::GetRecorder().EndRecord(); },
                {.text = "Ends the open recording and keeps it for SaveRecord",
                 .returns = "None, ZeroVoice (kept), RecordTooShort (dropped) or IsNotRecording"})
      .Function("SaveRecord",
                [](int32_t format, std::function<void(const std::string&, bool)> callback) {
                  return AudioMgr::GetRecorder().SaveRecord(format, std::move(callback));
                },
                {"Encodes the last finished recording on a worker and writes it under Audio/Record/",
                 {{"format", "1 AMR, 2 MP3"},
                  {"callback",
                   "called on the main thread in a later frame with the file and whether it was written",
                   {},
                   {"path", "ok"}}},
                 "None when the save started; AudioNoData or ArgumentError, without a callback, otherwise"})
      .Function("GetRecordVolumn", [](int32_t size) { return AudioMgr::GetRecorder().GetRecordVolumn(size); },
                {"The loudest positive sample among the last ones recorded",
                 {{"size", "how many of the last samples to look at"}},
                 "0 to 1; 0 when not recording"});
}

}  // namespace QuonCore::Api
