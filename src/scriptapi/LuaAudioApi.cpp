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

int32_t Code(AudioOperError e) { return static_cast<int32_t>(e); }

}  // namespace

void RegisterLuaAudioApi(QuonLua::LuaEnv& env) {
  QuonLua::LuaEnum<AudioOperError>(env, "QuonCore.Audio.AudioOperError")
      .Value("None", AudioOperError::None)
      .Value("ArgumentError", AudioOperError::ArgumentError)
      .Value("FileNotExist", AudioOperError::FileNotExist)
      .Value("AudioNoData", AudioOperError::AudioNoData)
      .Value("NoMicrophone", AudioOperError::NoMicrophone)
      .Value("IsRecording", AudioOperError::IsRecording)
      .Value("IsNotRecording", AudioOperError::IsNotRecording)
      .Value("WriteFileError", AudioOperError::WriteFileError)
      .Value("ReadFileError", AudioOperError::ReadFileError)
      .Value("NetError", AudioOperError::NetError)
      .Value("RecordTooShort", AudioOperError::RecordTooShort)
      .Value("ZeroVoice", AudioOperError::ZeroVoice);
  QuonLua::LuaEnum<AudioPlayResult>(env, "QuonCore.Audio.AudioPlayResult")
      .Value("Start", AudioPlayResult::Start)
      .Value("End", AudioPlayResult::End)
      .Value("ArgsError", AudioPlayResult::ArgsError)
      .Value("FileNotExist", AudioPlayResult::FileNotExist)
      .Value("ReadError", AudioPlayResult::ReadError)
      .Value("DecodeError", AudioPlayResult::DecodeError);

  // Engine objects: EngineObjectApi.IsNull and GlobalCache take them.
  RegisterEngineObjectClass<Engine::AudioClip>();
  RegisterEngineObjectClass<Engine::AudioSource>();
  QuonLua::LuaClass<Engine::AudioClip>(env, "Engine.AudioClip")
      .Property("name", [](const Engine::AudioClip& c) { return c.name(); })
      .Property("length", [](const Engine::AudioClip& c) { return c.length(); })
      .Property("samples", [](const Engine::AudioClip& c) { return c.samples(); })
      .Property("frequency", [](const Engine::AudioClip& c) { return c.frequency(); })
      .Property("channels", [](const Engine::AudioClip& c) { return c.channels(); });
  QuonLua::LuaClass<Engine::AudioSource>(env, "Engine.AudioSource")
      .Property("clip", [](const Engine::AudioSource& s) { return s.clip(); })
      .Property("loop", [](const Engine::AudioSource& s) { return s.loop(); })
      .Property("volume", [](const Engine::AudioSource& s) { return s.volume(); })
      .Property("time", [](const Engine::AudioSource& s) { return s.time(); })
      .Property("isPlaying", [](const Engine::AudioSource& s) { return s.isPlaying(); });

  QuonLua::LuaClass<AudioPlayer>(env, "QuonCore.Audio.AudioPlayer")
      // Play(path or clip, loop, callback(result)): an AMR file is decoded on the worker
      // pool first; a clip starts at once.
      .Method("Play",
              [](AudioPlayer& self, LuaPlaySource source, bool loop, LuaPlayCallback callback) {
                if (source.clip) {
                  self.Play(std::move(source.clip), loop, std::move(callback.callback));
                } else {
                  self.Play(source.path, loop, std::move(callback.callback));
                }
              })
      // The player's own scene object and source; nil once released.
      .Property("transform",
                [](const AudioPlayer& self) {
                  auto* t = self.transform();
                  return Engine::Object::IsNull(t)
                             ? nullptr
                             : std::static_pointer_cast<Engine::GameObject>(t->shared_from_this());
                })
      .Property("audioSource",
                [](const AudioPlayer& self) {
                  auto* s = self.audioSource();
                  return s ? s->SharedAs<Engine::AudioSource>() : nullptr;
                })
      .Method("Stop", &AudioPlayer::Stop)
      .Method("SetVolume", &AudioPlayer::SetVolume)
      .Method("GetPlayTime", &AudioPlayer::GetPlayTime)
      .Method("GetAudioLength", &AudioPlayer::GetAudioLength)
      .Method("Seek", &AudioPlayer::Seek)
      .Method("Pause", &AudioPlayer::Pause)
      .Method("Resume", &AudioPlayer::Resume)
      .Method("Clear", &AudioPlayer::Clear)
      .Method("Release", &AudioPlayer::Release);

  QuonLua::LuaStaticClass(env, "QuonCore.Api.AudioApi")
      .Function("CreateAudioPlayer", [] { return AudioMgr::CreatePlayer(); })
      .Function("SetVolume",
                [](std::shared_ptr<AudioPlayer> player, float volume) {
                  if (player) player->SetVolume(volume);
                })
      .Function("IsPlaying", [](std::shared_ptr<AudioPlayer> player) { return player && player->IsPlaying(); })
      .Function("StartRecord",
                [](int32_t seconds, int32_t sameplerate) {
                  return Code(AudioMgr::GetRecorder().StartRecord(seconds, sameplerate));
                })
      .Function("EndRecord", [] { return Code(AudioMgr::GetRecorder().EndRecord()); })
      // SaveRecord(format, callback(path, ok)) returns an AudioOperError: None when the
      // save started; the callback follows in a later frame.
      .Function("SaveRecord",
                [](int32_t format, std::function<void(const std::string&, bool)> callback) {
                  return Code(AudioMgr::GetRecorder().SaveRecord(format, std::move(callback)));
                })
      .Function("GetRecordVolumn", [](int32_t size) { return AudioMgr::GetRecorder().GetRecordVolumn(size); });
}

}  // namespace QuonCore::Api
