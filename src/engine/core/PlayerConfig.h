#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace Engine {

// The audio device the host gives the player.
struct AudioConfig {
  int32_t sampleRate = 48000;
  int32_t channels = 2;
  // What the microphone hears (MicrophoneSignal::Parse); "" is silence.
  std::string microphone;
  // When set, the mix is also written to this WAV file.
  std::string outputWavPath;
  // "" for the virtual device only; "alsa" or "alsa:NAME" also plays the mix on a real
  // sound device (AlsaAudioOutput).
  std::string device;
};

// How the host runs a player: the application's folders and manifest, the device it
// stands in for, the screen and the frame-rate settings. Read through the facades
// (Application, Screen, FrameSettings, SystemInfo) while the player is current.
struct PlayerConfig {
  std::string persistentDataPath;  // writable root of the game
  std::string packageContentPath;  // read-only package content (folder or .zip)
  std::string builtinPath;         // built-in resources folder
  std::string preferencesPath;     // file of the preferences store; empty keeps it in memory
  std::string identifier = "com.quon.game";
  std::string version = "1.0.0";
  std::string platform = "Android";
  std::map<std::string, std::string> metaData;  // the application manifest's meta-data values
  std::string deviceModel;                      // empty: the host's (SystemInfo)
  std::string deviceUniqueIdentifier;           // empty: derived from the host's machine id
  int internetReachability = -1;                // a NetworkReachability value; -1: the host's
  int screenWidth = 1920;
  int screenHeight = 1080;
  int vSyncCount = 0;
  int targetFrameRate = -1;
  float fixedDeltaTime = 0.02f;
  AudioConfig audio;  // mix format, mix file and microphone
};

}  // namespace Engine
