// 200 concurrent small GETs through HttpMgr from one frame, on a frame loop paced at the
// default 30 frames per second: how long the frame's own work takes while they run
// (the frame that starts them, and the longest of the others) against the frame
// budget and against the same loop without requests, and how late any frame starts.
//
//   bench_http_many [REQUESTS=200] [ROUNDS=3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ContentServer.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/player/Player.h"
#include "network/HttpMgr.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
namespace fs = std::filesystem;

struct Figures {
  double startMs = 0;      // the 200 Get calls
  double worstStepMs = 0;  // longest Player::Step while they run
  double worstLateMs = 0;  // longest delay of a frame's start past its slot
  int frames = 0;
  int succeeded = 0;
  double wallMs = 0;
};

// Runs paced frames until `until` holds (or `maxFrames`), timing each Step.
template <typename Until>
void Frames(Engine::Player& player, double frameMs, int maxFrames, Until until, Figures& f) {
  const auto slot = std::chrono::duration_cast<Clock::duration>(Ms(frameMs));
  auto next = Clock::now() + slot;
  for (int i = 0; i < maxFrames && !until(); ++i) {
    std::this_thread::sleep_until(next);
    f.worstLateMs = std::max(f.worstLateMs, Ms(Clock::now() - next).count());
    const auto t0 = Clock::now();
    player.Step(static_cast<float>(frameMs / 1000));
    f.worstStepMs = std::max(f.worstStepMs, Ms(Clock::now() - t0).count());
    ++f.frames;
    next += slot;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using Assets::Source::Utility::HttpMgr;
  const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  char pattern[] = "/tmp/quon-bench-many-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  fs::create_directories(dir + "/www/ab");
  for (int i = 0; i < requests; ++i) {
    std::ofstream(dir + "/www/ab/" + std::to_string(i) + ".txt") << std::string(1024 + i * 16, 'a' + i % 26);
  }
  QuonApp::ContentServer::Options options;
  options.root = dir + "/www";
  options.threads = requests + 8;  // one worker per connection: the client opens them all at once
  QuonApp::ContentServer server(options);
  if (!server.Start()) return 1;

  Engine::PlayerConfig config;
  Engine::Player player(config);
  QuonCore::GameTime::UpdateFrameTime();
  QuonCore::CoroutineMgr::Init();
  const double frameMs = QuonCore::GameTime::frameTime();
  std::printf("%d concurrent GETs of 1-4 KB through HttpMgr, frames paced at %.2f ms (the budget)\n", requests,
              frameMs);

  Figures idle;
  Frames(
      player, frameMs, 60, [] { return false; }, idle);
  std::printf("idle loop: longest Step %.3f ms, latest frame start +%.3f ms\n", idle.worstStepMs, idle.worstLateMs);

  Figures worst;
  bool allOk = true;
  for (int r = 0; r < rounds; ++r) {
    Figures f;
    int reported = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < requests; ++i) {
      HttpMgr::httpMgrInstance().Get(
          {server.url("/ab/" + std::to_string(i) + ".txt")},
          [&](bool succ, const auto& data, const auto&) {
            ++reported;
            f.succeeded += succ && data && !data->empty();
          },
          10);
    }
    f.startMs = Ms(Clock::now() - t0).count();
    Frames(
        player, frameMs, 3000, [&] { return reported == requests; }, f);
    f.wallMs = Ms(Clock::now() - t0).count();
    allOk &= f.succeeded == requests;
    std::printf(
        "round %d: start %.3f ms, longest Step %.3f ms, latest frame start +%.3f ms, %d frames, "
        "%d/%d succeeded, %.0f ms to the last report\n",
        r + 1, f.startMs, f.worstStepMs, f.worstLateMs, f.frames, f.succeeded, requests, f.wallMs);
    worst.startMs = std::max(worst.startMs, f.startMs);
    worst.worstStepMs = std::max(worst.worstStepMs, f.worstStepMs);
    worst.worstLateMs = std::max(worst.worstLateMs, f.worstLateMs);
    worst.wallMs = std::max(worst.wallMs, f.wallMs);
  }
  QuonCore::CoroutineMgr::Release();
  server.Stop();
  fs::remove_all(dir);

  if (!allOk) {
    std::printf("summary: http %d concurrent GETs: not all succeeded\n", requests);
    return 1;
  }
  std::printf(
      "summary: http %d concurrent GETs: starting frame %.2f ms + longest frame %.3f ms of a %.1f ms "
      "budget (%.1f%%); idle frame %.3f ms, ratio %.3g\n",
      requests, worst.startMs, worst.worstStepMs, frameMs, 100 * (worst.startMs + worst.worstStepMs) / frameMs,
      idle.worstStepMs, worst.worstStepMs / std::max(idle.worstStepMs, 1e-6));
  return 0;
}
