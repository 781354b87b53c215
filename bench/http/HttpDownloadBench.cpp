// A 200 MB download from the local content server through HttpMgr.DownLoad, against
// the curl command line fetching the same file from the same server in the same run,
// rounds alternating. The frame loop runs paced at 60 frames per second, as a game
// would, so the download is noticed in the frame after it ends. Memory: the resident
// size during a 20 MB and a 200 MB download, above the size before each.
//
//   bench_http_download [MEGABYTES=200] [ROUNDS=5]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Times the same file fetched from an in-process server by the engine's download call and by a
// spawned curl, then prints the ratio of their median rates. main writes a big file and one a
// tenth its size, starts the server and the player, and runs both sides in each round. A failed
// run reports a negative time, which main leaves out of the medians. The engine side also samples
// this process's resident size, and the small file is fetched once, after the rounds, for the
// memory comparison.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Scans for the VmRSS line; atol skips the padding after the colon and stops at the unit. Returns
// 0 when there is no such line.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

void WriteFile(const std::string& path, size_t megabytes) {
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 8));
  std::ofstream out(path, std::ios::binary);
  for (size_t m = 0; m < megabytes; ++m) {
    // Stamps the block number into the first byte so neighbouring megabytes differ; the value
    // repeats after 256 blocks.
    block[0] = static_cast<char>(m);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

struct Result {
  // Stays -1 unless the download succeeds, and main keeps only times above zero.
  double seconds = -1;
  long peakGrowthKiB = 0;
};

// One HttpMgr download, frames paced at 60 per second.
Result Framework(Engine::Player& player, const std::string& url, const std::string& target) {
  using Assets::Source::Utility::HttpMgr;
  const long before = ResidentKiB();
  long peak = before;
  bool done = false;
  bool ok = false;
  const auto start = Clock::now();
  HttpMgr::httpMgrInstance().DownLoad(
      {url},
      [&](bool succ, const auto&, const auto&) {
        done = true;
        ok = succ;
      },
      target, nullptr, -1);
  const auto frame = std::chrono::microseconds(16667);
  auto next = start;
  while (!done && Clock::now() - start < std::chrono::minutes(2)) {
    player.Step(1.0f / 60);
    // Sampled once per frame, after the step, so a rise and fall within one step goes unseen.
    peak = std::max(peak, ResidentKiB());
    // Deadlines advance from the start time, not from now, so one slow frame does not shift the
    // later ones; sleep_until returns at once for a time already past.
    next += frame;
    std::this_thread::sleep_until(next);
  }
  Result r;
  // Read after the last frame's sleep, so the time is rounded up to a frame boundary: a callback
  // during the tenth step gives about 0.167 s.
  if (ok) r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.peakGrowthKiB = peak - before;
  return r;
}

// The curl command line, from spawning it to its exit.
double CurlCli(const std::string& url, const std::string& target) {
  // The noproxy wildcard keeps a proxy set in the environment out of the loopback transfer. argv
  // points into these strings, so they must outlive the spawn.
  std::vector<std::string> args = {"curl", "-sS", "--noproxy", "*", "-o", target, url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy. With an even count it takes the upper middle value: the third smallest of
// four.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, which becomes 1 here.
  const size_t megabytes = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char pattern[] = "/tmp/quon-bench-http-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  fs::create_directories(dir + "/www");
  fs::create_directories(dir + "/data");
  WriteFile(dir + "/www/big.bin", megabytes);
  WriteFile(dir + "/www/small.bin", std::max<size_t>(1, megabytes / 10));

  QuonApp::ContentServer::Options options;
  options.root = dir + "/www";
  options.threads = 8;
  QuonApp::ContentServer server(options);
  if (!server.Start()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  Engine::PlayerConfig config;
  config.persistentDataPath = dir + "/data";
  config.targetFrameRate = 60;
  Engine::Player player(config);
  QuonCore::GameTime::UpdateFrameTime();
  QuonCore::CoroutineMgr::Init();

  const std::string url = server.url("/big.bin");
  std::printf("download of %zu MB from %s, %d rounds each, frames paced at 60/s\n", megabytes, url.c_str(), rounds);
  // Warm-up: the file is in the page cache for both sides from here on.
  CurlCli(url, dir + "/curl.bin");
  std::vector<double> ours, curl;
  long peakBig = 0;
  for (int i = 0; i < rounds; ++i) {
    fs::remove(dir + "/curl.bin");
    // Each round starts without the previous output, so the size check after the loop looks at
    // what the last round wrote.
    fs::remove(dir + "/data/big.bin");
    const double c = CurlCli(url, dir + "/curl.bin");
    const Result r = Framework(player, url, "big.bin");
    if (c > 0) curl.push_back(c);
    if (r.seconds > 0) ours.push_back(r.seconds);
    peakBig = std::max(peakBig, r.peakGrowthKiB);
    std::printf("round %d: curl %.3f s, HttpMgr.DownLoad %.3f s, resident +%ld KiB\n", i + 1, c, r.seconds,
                r.peakGrowthKiB);
  }
  const bool same = fs::file_size(dir + "/data/big.bin") == fs::file_size(dir + "/www/big.bin");
  fs::remove(dir + "/data/small.bin");
  const Result small = Framework(player, server.url("/small.bin"), "small.bin");

  QuonCore::CoroutineMgr::Release();
  server.Stop();
  fs::remove_all(dir);

  // Sizes are in units of 1048576 bytes but rates in millions of bytes: 200 becomes 209.7, so a
  // 0.2 s median prints as about 1049 MB/s.
  const double mb = static_cast<double>(megabytes) * 1048576.0 / 1e6;
  if (ours.empty() || curl.empty() || !same) {
    std::printf("summary: http download %zu MB: not measured\n", megabytes);
    return 1;
  }
  const double oursRate = mb / Median(ours);
  const double curlRate = mb / Median(curl);
  std::printf("summary: http download %zu MB: HttpMgr.DownLoad %.0f MB/s vs curl CLI %.0f MB/s, ratio %.3g\n",
              megabytes, oursRate, curlRate, oursRate / curlRate);
  std::printf("summary: http download memory: resident +%.1f MiB for %zu MB, +%.1f MiB for %zu MB\n",
              static_cast<double>(small.peakGrowthKiB) / 1024, std::max<size_t>(1, megabytes / 10),
              static_cast<double>(peakBig) / 1024, megabytes);
  return 0;
}
