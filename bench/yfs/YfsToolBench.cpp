// `quon yfs pack` and `quon yfs unpack` of a 200 MB tree of script-like text files
// against the shell's best practice for the same job, in the same run:
//   pack:   tar -cf - -C TREE . | lz4 -1 > OUT, then `sync OUT` (our pack syncs its
//           output before the rename too); both sides on four CPUs (taskset -c 0-3);
//   unpack: lz4 -d OUT | tar -x -C DIR, then `sync -f DIR` (one sync of the file
//           system, as a careful unpacker makes its files durable).
// Times are wall time from spawning to exit; peak memory is the child's maximum
// resident size. Rounds alternate the two sides so that a busy moment of the machine
// spreads over both.
// Usage: bench_yfs_tool [MEGABYTES=200] [ROUNDS=3]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Result {
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
};

// Runs `bash -c command`, timing it; the peak resident size of its largest process.
Result Run(const std::string& command) {
  Result r;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!r.ok) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return r;
}

// A tree of `megabytes` of Lua-like text in files of 20-200 KB over a few folders:
// words drawn from a small vocabulary, so LZ4 compresses it about as well as scripts.
uint64_t MakeTree(const fs::path& root, int megabytes) {
  static const char* words[] = {"local",  "function", "end",   "return", "if",    "then",  "else",   "for",    "in",
                                "pairs",  "self",     "nil",   "true",   "false", "table", "insert", "string", "format",
                                "player", "item",     "count", "=",      "==",    "(",     ")",      ",",      ".",
                                "\n  ",   "\n",       "0",     "1",      "100",   "value", "config", "UI"};
  std::mt19937 rng(7);
  const uint64_t target = static_cast<uint64_t>(megabytes) << 20;
  uint64_t total = 0;
  for (int i = 0; total < target; ++i) {
    const fs::path dir = root / ("module" + std::to_string(i % 16)) / ("part" + std::to_string(i % 5));
    fs::create_directories(dir);
    const size_t size = 20000 + rng() % 180000;
    std::string text;
    text.reserve(size + 16);
    text += "-- file " + std::to_string(i) + "\n";
    while (text.size() < size) {
      text += words[rng() % (sizeof words / sizeof *words)];
      text += ' ';
      if (rng() % 9 == 0) text += std::to_string(rng() % 100000);
    }
    std::ofstream(dir / ("file" + std::to_string(i) + ".lua"), std::ios::binary) << text;
    total += text.size();
  }
  return total;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const fs::path work = fs::temp_directory_path() / ("quon-bench-yfs-tool-" + std::to_string(getpid()));
  const fs::path tree = work / "tree";
  const uint64_t bytes = MakeTree(tree, megabytes);
  const std::string quon = QUON_BINARY;
  std::printf("tree: %.1f MB in files of 20-200 KB; %d rounds\n", static_cast<double>(bytes) / 1e6, rounds);
  // Warm the page cache for both sides.
  Run("tar -cf - -C " + Quote(tree) + " . > /dev/null");

  std::vector<double> packRatio, unpackRatio, packMemory;
  for (int r = 0; r < rounds; ++r) {
    const fs::path archive = work / "data.yfs", tarball = work / "data.tar.lz4";
    const fs::path outOurs = work / ("ours" + std::to_string(r)), outShell = work / ("shell" + std::to_string(r));
    // Packing on four CPUs (taskset), both sides.
    const Result pack = Run("taskset -c 0-3 " + quon + " yfs pack " + Quote(tree) + " " + Quote(archive));
    const Result packShell = Run("taskset -c 0-3 bash -c \"tar -cf - -C " + Quote(tree) + " . | lz4 -1 -q > " +
                                 Quote(tarball) + " && sync " + Quote(tarball) + "\"");
    const Result unpack = Run(quon + " yfs unpack " + Quote(archive) + " " + Quote(outOurs));
    const Result unpackShell = Run("mkdir -p " + Quote(outShell) + " && lz4 -d -q < " + Quote(tarball) +
                                   " | tar -x -C " + Quote(outShell) + " && sync -f " + Quote(outShell));
    if (!pack.ok || !packShell.ok || !unpack.ok || !unpackShell.ok) return 1;
    std::printf(
        "round %d: pack %.2f s (peak %.0f MiB) vs tar | lz4 -1 %.2f s; unpack %.2f s vs lz4 -d | tar -x + sync %.2f "
        "s\n",
        r + 1, pack.seconds, pack.peakMiB, packShell.seconds, unpack.seconds, unpackShell.seconds);
    std::fflush(stdout);
    packRatio.push_back(pack.seconds / packShell.seconds);
    unpackRatio.push_back(unpack.seconds / unpackShell.seconds);
    packMemory.push_back(pack.peakMiB * 1048576 / static_cast<double>(bytes));
    std::error_code ec;
    fs::remove_all(outOurs, ec);
    fs::remove_all(outShell, ec);
  }
  using QuonBench::Spread;
  using QuonBench::SpreadText;
  std::printf("summary: quon yfs unpack, %d MB, time / (lz4 -d | tar -x + sync): %s (goal <= 1.2)\n", megabytes,
              SpreadText("ratio", Spread::Of(unpackRatio)).c_str());
  std::printf("summary: quon yfs pack, %d MB, 4 CPUs, time / (tar | lz4 -1 + sync): %s (goal <= 1.0)\n", megabytes,
              SpreadText("ratio", Spread::Of(packRatio)).c_str());
  std::printf("summary: quon yfs pack, peak resident size / tree size: %s\n",
              SpreadText("ratio", Spread::Of(packMemory)).c_str());
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
