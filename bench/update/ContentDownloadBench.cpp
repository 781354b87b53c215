// The content-list update's background download from the local content server, against
// the curl command line fetching the same files with the same concurrency (-Z
// --parallel-max N) in the same run, rounds alternating: 1,000 small files (1-64 KiB)
// and 20 large ones (5-20 MiB). Ours runs the frame loop twice: frames back to back
// (the pipeline's own speed) and paced at the default frame budget, as a game runs;
// each frame (player step and worker-task delivery) is timed. The small files run again
// with 50 background slots (what a script sets with SetUpdaterMaxConcurrent) against
// curl at 50: paced, the background download starts at most one slot's worth of files
// a frame, so its ceiling is slots x frame rate files per second whatever the network.
// Then the MD5 check of a 200 MB file on a worker while frames run paced: the longest
// frame during it. Medians over the rounds, with the spread of the per-round ratios.
//
//   bench_content_download [ROUNDS=5]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ContentServer.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "core/MD5.h"
#include "core/ReadFileTask.h"
#include "core/ThreadMgr.h"
#include "engine/player/Player.h"
#include "resource/ResourceDefine.h"
#include "storage/IOUtils.h"
#include "update/AssetBundleDownloader.h"
#include "update/AssetBundleUpdateMgr.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
namespace fs = std::filesystem;
using QuonCore::Resource::AssetBundleUpdateMgr;
constexpr int kDefaultSlots = 5;  // the background download's default
constexpr int kDefaultHttp = 15;  // the downloader's default

struct Set {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // list path, upper-case digest
  uint64_t bytes = 0;
};

// Files of random bytes under www/res, named by list path and digest, and their list.
Set MakeSet(const std::string& www, const std::string& name, int count, size_t minSize, size_t maxSize) {
  Set s{name, {}, 0};
  // Seeding with the count makes each set identical from one run of the program to the next, while
  // the two sets differ from each other.
  std::mt19937_64 rng(count);
  std::string list;
  fs::create_directories(www + "/" + name + "/AssetBundle");
  for (int i = 0; i < count; ++i) {
    // Both bounds are inclusive: the + 1 lets the small set reach exactly 65,536 bytes.
    const size_t size = minSize + rng() % (maxSize - minSize + 1);
    std::string body(size, '\0');
    for (auto& c : body) c = static_cast<char>(rng());
    const std::string path = "AssetBundle/f" + std::to_string(i) + ".bundle";
    const std::string md5 =
        QuonCore::MD5::ToHex(QuonCore::MD5::Compute(reinterpret_cast<const uint8_t*>(body.data()), size), true);
    // On the server the digest is part of the file name, while the list gives path, digest and
    // size as separate fields. The temporary stream closes at the end of the statement, so the
    // file is complete before anything can request it.
    std::ofstream(www + "/" + name + "/" + path + "_" + md5, std::ios::binary) << body;
    list += path + "," + md5 + "," + std::to_string(size) + "\r\n";
    s.files.emplace_back(path, md5);
    s.bytes += size;
  }
  std::ofstream(www + "/" + name + "/all.list", std::ios::binary) << list;
  return s;
}

double CurlRun(const std::string& config, int concurrency) {
  std::vector<std::string> args = {"curl",
                                   "-sS",
                                   "--no-progress-meter",
                                   "--noproxy",
                                   "*",
                                   "-Z",
                                   "--parallel-immediate",
                                   "--parallel-max",
                                   std::to_string(concurrency),
                                   "-K",
                                   config};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// `seconds` stays at -1 unless the download finishes, and main keeps only positive times.
struct Run {
  double seconds = -1;
  double worstFrameMs = 0;
  int frames = 0;
};

// One background download of the whole set into a fresh update tree.
Run OursRun(QuonApp::ContentServer& server, const Set& set, const std::string& data, bool paced, int slots) {
  fs::remove_all(data);
  fs::create_directories(data);
  Engine::PlayerConfig config;
  config.persistentDataPath = data;
  Run r;
  {
    Engine::Player player(config);
    QuonCore::Util::IOUtils::ResetForTests();
    QuonCore::GlobalDefine::Init(nullptr);
    QuonCore::Resource::ResourceDefine::Init();
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    fs::create_directories(QuonCore::Resource::ResourceDefine::INFO_UPDATE_FOLDER);
    std::ofstream(AssetBundleUpdateMgr::LocalFile()) << "";
    const double budget = QuonCore::GameTime::frameTime();
    const auto slot = std::chrono::duration_cast<Clock::duration>(Ms(budget));
    bool failed = false;
    AssetBundleUpdateMgr::SetMaxConcurrent(5, slots, std::max(kDefaultHttp, slots));
    AssetBundleUpdateMgr::BeginIdleDownload();
    const auto t0 = Clock::now();
    AssetBundleUpdateMgr::Start(
        server.url("/" + set.name + "/all.list"), server.url("/" + set.name),
        [&](AssetBundleUpdateMgr::InitError e) { failed = e != AssetBundleUpdateMgr::InitError::None; }, 10, -1);
    auto next = Clock::now();
    auto last = next;
    // Two minutes at most, however many frames that is.
    const auto deadline = t0 + std::chrono::minutes(2);
    while (!failed && Clock::now() < deadline) {
      if (AssetBundleUpdateMgr::IsValid() && AssetBundleUpdateMgr::NeedUpdateCount() == 0) break;
      if (paced) {
        next += slot;
        std::this_thread::sleep_until(next);
      }
      const auto f0 = Clock::now();
      // Game time follows the clock, as in a game: frames back to back must not make the
      // list's save interval (game seconds) pass thousands of times faster.
      player.Step(static_cast<float>(std::chrono::duration<double>(f0 - last).count()));
      last = f0;
      QuonCore::Util::Thread::ThreadMgr::Update();
      r.worstFrameMs = std::max(r.worstFrameMs, Ms(Clock::now() - f0).count());
      ++r.frames;
    }
    if (!failed && AssetBundleUpdateMgr::NeedUpdateCount() == 0) {
      r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    AssetBundleUpdateMgr::Release();
    QuonCore::Util::Thread::ThreadMgr::Release();
    QuonCore::CoroutineMgr::Release();
  }
  QuonCore::GlobalDefine::ResetForTests();
  QuonCore::Util::IOUtils::ResetForTests();
  // Every file stored under its list path.
  for (const auto& [path, md5] : set.files) {
    if (!fs::exists(data + "/Android/" + path)) r.seconds = -1;
  }
  return r;
}

// Sorts its own copy. An even count yields the upper of the two middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// "M (min A, max B)" of per-round ratios.
std::string RatioText(const std::vector<double>& ratios) {
  if (ratios.empty()) return "not measured";
  char text[96];
  std::snprintf(text, sizeof text, "%.3g (min %.3g, max %.3g)", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  return text;
}

// Frames paced at the budget while a worker digests `file`: the longest frame.
void Md5Run(const std::string& file, const std::string& data) {
  Engine::PlayerConfig config;
  config.persistentDataPath = data;
  Engine::Player player(config);
  QuonCore::GameTime::UpdateFrameTime();
  QuonCore::CoroutineMgr::Init();
  const double budget = QuonCore::GameTime::frameTime();
  const auto slot = std::chrono::duration_cast<Clock::duration>(Ms(budget));
  // Runs up to `n` paced frames, asking `until` before each, and returns how many ran. `worst` is
  // only ever raised, so the caller sets its starting value.
  auto frames = [&](int n, const std::function<bool()>& until, double& worst) {
    auto next = Clock::now();
    int i = 0;
    for (; i < n && !until(); ++i) {
      next += slot;
      std::this_thread::sleep_until(next);
      const auto f0 = Clock::now();
      // The budget is in milliseconds and Step takes seconds. Unlike OursRun, each step here
      // advances game time by exactly one budget.
      player.Step(static_cast<float>(budget / 1000));
      QuonCore::Util::Thread::ThreadMgr::Update();
      worst = std::max(worst, Ms(Clock::now() - f0).count());
    }
    return i;
  };
  double idle = 0, during = 0;
  // Sixty frames with no digest running give the idle figure to compare with.
  frames(
      60, [] { return false; }, idle);
  bool done = false, ok = false;
  const auto t0 = Clock::now();
  // The callback writes to locals of this function, so the Release below must come before they go
  // out of scope.
  QuonCore::Util::Thread::ThreadMgr::Run(std::make_shared<QuonCore::Util::Thread::CalcFileMD5Task>(
      file, [&](const std::string&, const std::optional<std::vector<uint8_t>>& md5) {
        done = true;
        ok = md5.has_value();
      }));
  // The frame cap ends the wait if the callback never comes; `ok` is then still false and the
  // summary says the digest failed.
  const int n = frames(
      100000, [&] { return done; }, during);
  // Completion is noticed only between frames, so this time is rounded up to a frame boundary.
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  QuonCore::Util::Thread::ThreadMgr::Release();
  QuonCore::CoroutineMgr::Release();
  std::printf(
      "md5 of 200 MB on a worker: %.2f s over %d frames, longest frame %.3f ms (idle %.3f ms) of a %.1f ms budget\n",
      seconds, n, during, idle, budget);
  std::printf("summary: md5 200 MB on a worker: longest frame %.3f ms during it vs %.3f ms idle, budget %.1f ms%s\n",
              during, idle, budget, ok ? "" : " (digest failed)");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char pattern[] = "/tmp/quon-bench-content-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string www = dir + "/www";
  const std::vector<Set> sets = {MakeSet(www, "small", 1000, 1024, 64 * 1024),
                                 MakeSet(www, "large", 20, 5 << 20, 20 << 20)};
  QuonApp::ContentServer::Options options;
  options.root = www;
  QuonApp::ContentServer server(options);
  if (!server.Start()) return 1;
  int status = 0;

  for (const Set& set : sets) {
    const std::string config = dir + "/" + set.name + ".curl";
    {
      std::ofstream out(config);
      for (const auto& [path, md5] : set.files) {
        out << "url = \"" << server.url("/" + set.name + "/" + path + "_" + md5) << "\"\noutput = \"" << dir << "/curl/"
            << set.name << "/" << path << "\"\ncreate-dirs\n";
      }
    }
    const double mb = static_cast<double>(set.bytes) / (1 << 20);
    // The small files also with 50 slots; curl runs at the same concurrency each time.
    std::vector<int> slotCounts = {kDefaultSlots};
    if (set.name == "small") slotCounts.push_back(50);
    for (const int slots : slotCounts) {
      std::printf("%s: %zu files, %.1f MiB, concurrency %d\n", set.name.c_str(), set.files.size(), mb, slots);
      std::vector<double> curl, fast, paced, fastRatio, pacedRatio;
      double worstFast = 0, worstPaced = 0, budget = 0;
      bool failed = false;
      for (int i = 0; i < rounds; ++i) {
        fs::remove_all(dir + "/curl");
        const double c = CurlRun(config, slots);
        const Run f = OursRun(server, set, dir + "/data", false, slots);
        const Run p = OursRun(server, set, dir + "/data", true, slots);
        budget = QuonCore::GameTime::frameTime();
        std::printf(
            "round %d: curl %.3f s; ours, frames back to back %.3f s (%d frames, longest %.3f ms); paced %.3f s (%d "
            "frames, longest %.3f ms)\n",
            i + 1, c, f.seconds, f.frames, f.worstFrameMs, p.seconds, p.frames, p.worstFrameMs);
        if (c <= 0 || f.seconds <= 0 || p.seconds <= 0) {
          failed = true;
          break;
        }
        curl.push_back(c);
        fast.push_back(f.seconds);
        paced.push_back(p.seconds);
        fastRatio.push_back(c / f.seconds);
        pacedRatio.push_back(c / p.seconds);
        worstFast = std::max(worstFast, f.worstFrameMs);
        worstPaced = std::max(worstPaced, p.worstFrameMs);
      }
      if (failed) {
        std::printf("summary: content download %s, %d at once: a run failed (curl missing or a download failed)\n",
                    set.name.c_str(), slots);
        status = 1;
        continue;
      }
      const double cr = mb / Median(curl), fr = mb / Median(fast), pr = mb / Median(paced);
      std::printf(
          "summary: content download %s (%zu files, %d at once): curl %.1f MiB/s; ours back to back %.1f MiB/s, ratio "
          "%s, longest frame %.2f ms; paced at %.1f ms %.1f MiB/s, ratio %s, longest frame %.2f ms; %d rounds\n",
          set.name.c_str(), set.files.size(), slots, cr, fr, RatioText(fastRatio).c_str(), worstFast, budget, pr,
          RatioText(pacedRatio).c_str(), worstPaced, rounds);
    }
  }
  server.Stop();

  // 200 MB for the digest.
  const std::string big = dir + "/big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    std::string chunk(1 << 20, 'm');
    for (int i = 0; i < 200; ++i) out << chunk;
  }
  Md5Run(big, dir + "/data-md5");
  fs::remove_all(dir);
  return status;
}
