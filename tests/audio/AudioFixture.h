#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "audio/AudioMgr.h"
#include "core/ThreadMgr.h"
#include "engine/core/Clock.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"
#include "storage/IOUtils.h"

namespace QuonTest {

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A player on a fresh data folder with a manual real-time clock and the audio manager
// initialised, as the framework runs it; frames step the clock and the worker results.
struct AudioFixture : ::testing::Test {
  TempDir dir;
  LogCapture log;
  Engine::ManualClock clock;
  std::unique_ptr<Engine::Player> player;

  void Boot(const std::string& microphone) {
    Engine::Clock::SetBackend(&clock);
    QuonCore::Util::IOUtils::ResetForTests();
    std::filesystem::create_directories(dir / "data");
    Engine::PlayerConfig config;
    config.persistentDataPath = dir / "data";
    config.builtinPath = dir / "builtin";
    config.audio.microphone = microphone;
    player = std::make_unique<Engine::Player>(config);
    QuonCore::Audio::AudioMgr::Init();
  }
  void TearDown() override {
    QuonCore::Audio::AudioMgr::Release();
    QuonCore::Util::Thread::ThreadMgr::Release();
    Engine::WorkerPool::Shared().WaitIdle();
    player.reset();
    Engine::Clock::SetBackend(nullptr);
  }
  // One frame after `seconds` of real time, with the framework's audio and worker steps.
  void Frame(double seconds = 0) {
    clock.AdvanceMilliseconds(seconds * 1000);
    player->Step(static_cast<float>(seconds));
    QuonCore::Audio::AudioMgr::Update();
    QuonCore::Util::Thread::ThreadMgr::Update();
  }
  // Frames (without real time passing) until `done` holds: worker tasks finish on
  // their own time. Gives up after a minute of wall time.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

}  // namespace QuonTest
