/*
 * Binds audio playback and recording to Lua. Scripts get a player from AudioApi.CreateAudioPlayer
 * and then drive it through the methods of the AudioPlayer class, while the recording functions go
 * to the recorder that AudioMgr::GetRecorder() returns. Outcomes cross the boundary as integers:
 * play results arrive as the callback's argument, and the start, end and save of a recording
 * return their error code directly.
 */
#include "LuaAudioApi.h"

#include <memory>
#include <string>

#include "audio/AudioMgr.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {
namespace {

using Audio::AudioMgr;
using Audio::AudioOperError;
using Audio::AudioPlayCallback;
using Audio::AudioPlayer;
using Audio::AudioPlayResult;

// The play callback at `index`: nil is none; the Lua function's identity is its key, so
// passing the same function again counts as the same listener.
AudioPlayCallback PlayCallbackAt(lua_State* L, int index) {
  // An empty function gives a default AudioPlayCallback, which carries no key either, so nil never
  // counts as a listener with an identity.
  QuonLua::LuaFunction function = QuonLua::LuaType<QuonLua::LuaFunction>::Check(L, index);
  if (!function) return {};
  // Each call wraps the function in a new lambda, and lambdas cannot be compared, so the address
  // of the Lua function serves as identity instead. An address may be reused once its function is
  // collected, so the key has meaning only while the function is held.
  const void* key = lua_topointer(L, index);
  return AudioPlayCallback(
      [function = std::move(function)](AudioPlayResult result) { function.Call(static_cast<int32_t>(result)); }, key);
}

// Turns a recorder error into the plain number that the recording functions return to scripts.
int32_t Code(AudioOperError e) { return static_cast<int32_t>(e); }

}  // namespace

void RegisterLuaAudioApi(QuonLua::LuaEnv& env) {
  // Names and enumerators are paired by hand, here and in AudioPlayResult below, so an enumerator
  // added in C++ stays unknown to Lua until it gets a line of its own.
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

  // In Play the player is stack index 1, the path 2 and the loop flag 3, which puts the callback
  // at index 4. A parameter inserted before the callback must move that index as well.
  QuonLua::LuaClass<AudioPlayer>(env, "QuonCore.Audio.AudioPlayer")
      // Play(path, loop, callback(result)): an AMR file, decoded on the worker pool.
      .Method("Play", [](AudioPlayer& self, std::string path, bool loop,
                         lua_State* L) { self.Play(path, loop, PlayCallbackAt(L, 4)); })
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
                  // A call without a player does nothing, and IsPlaying below answers false for
                  // one.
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
                  // Moved on to the recorder because the callback must outlast this call.
                  return Code(AudioMgr::GetRecorder().SaveRecord(format, std::move(callback)));
                })
      .Function("GetRecordVolumn", [](int32_t size) { return AudioMgr::GetRecorder().GetRecordVolumn(size); });
}

}  // namespace QuonCore::Api
