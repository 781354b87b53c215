// Extraction of a zip of 2000 small files: IOUtils::ExtractZip against the `unzip`
// command on the same archive on the same file system, into fresh folders and again
// over the trees just written. Prints the medians and their ratios; the "summary:"
// lines are what bench/run.sh collects.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "storage/IOUtils.h"

// Builds one archive in a new temporary folder, then unpacks it twice a round, first in this
// process and then through a spawned command. An untimed first round compares the two output trees
// and stops the run if they differ. Later rounds feed two lists of times, whose medians give the
// printed ratio. Both outputs are deleted after each round, so the next one creates its files
// afresh.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 2000;
constexpr int kRounds = 9;

// Text-like content of 200 to 2000 bytes, so deflate has something to do.
std::vector<std::string> MakeContents() {
  // The fixed seed gives the same contents on every run, so results stay comparable.
  std::mt19937 rng(42);
  const char* words[] = {"local ", "function ", "end\n", "return ", "self.", "value ", "= ", "nil ", "{}, ", "-- "};
  std::vector<std::string> out;
  for (int i = 0; i < kFiles; ++i) {
    std::string s;
    // The target is 200 to 1999 bytes; the last word may overshoot it, by at most 8 bytes for
    // "function ".
    const size_t size = 200 + rng() % 1800;
    while (s.size() < size) s += words[rng() % 10];
    out.push_back(std::move(s));
  }
  return out;
}

bool MakeZip(const std::string& path, const std::vector<std::string>& contents) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  for (int i = 0; i < kFiles; ++i) {
    // A hundred files to a folder: file 1234 becomes dir12/file1234.lua.
    const std::string name = "dir" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".lua";
    // With the last argument 0, libzip neither copies nor frees the buffer, so contents must stay
    // alive and unchanged until zip_close has read it.
    zip_source_t* source = zip_source_buffer(zip, contents[i].data(), contents[i].size(), 0);
    if (!source || zip_file_add(zip, name.c_str(), source, 0) < 0) {
      zip_discard(zip);
      return false;
    }
  }
  // The compressing and writing happen here, so errors such as a full disk show up only in this
  // result.
  return zip_close(zip) == 0;
}

bool RunUnzip(const std::string& zip, const std::string& dir) {
  // argv needs writable char pointers, hence named strings that outlive the spawn. -o overwrites
  // without asking, so no prompt can stall the run.
  std::string a0 = "unzip", a1 = "-qq", a2 = "-o", a3 = zip, a4 = "-d", a5 = dir;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A failed body ends the process, so its time never enters a median.
template <typename F>
double Millis(F&& body) {
  const auto start = Clock::now();
  if (!body()) {
    std::fprintf(stderr, "extraction failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  double median, min, max;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// Medians of both and of the per-round ratios; the summary line is bench/run.sh's.
void Report(const char* where, const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
  const Spread mine = SpreadOf(ours), unzip = SpreadOf(theirs), ratio = SpreadOf(ratios);
  std::printf("%s:\n", where);
  std::printf("  IOUtils::ExtractZip  median %8.2f ms (min %.2f, max %.2f)  %9.0f files/s\n", mine.median, mine.min,
              mine.max, kFiles * 1000.0 / mine.median);
  std::printf("  unzip -qq -o         median %8.2f ms (min %.2f, max %.2f)  %9.0f files/s\n", unzip.median, unzip.min,
              unzip.max, kFiles * 1000.0 / unzip.median);
  std::printf(
      "summary: zip extract %d small files %s: IOUtils/unzip time ratio %.2f (min %.2f, max %.2f over %zu rounds; "
      "%.1f ms vs %.1f ms)\n",
      kFiles, where, ratio.median, ratio.min, ratio.max, ours.size(), mine.median, unzip.median);
}

uintmax_t TreeBytes(const fs::path& root, int& files) {
  uintmax_t bytes = 0;
  files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      bytes += e.file_size();
      ++files;
    }
  }
  return bytes;
}

}  // namespace

int main() {
  Engine::Log::SetConsoleEnabled(false);
  std::string pattern = (fs::temp_directory_path() / "quon-bench-zip-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path base = pattern;
  const std::string zip = (base / "small-files.zip").string();
  const auto contents = MakeContents();
  if (!MakeZip(zip, contents)) {
    std::fprintf(stderr, "cannot build %s\n", zip.c_str());
    return 1;
  }

  // Per round: both into fresh folders (the folder is the staging area, new files are
  // written in place), then both again over the trees just written (each of our files
  // staged beside its target and renamed over it; unzip overwrites in place).
  std::vector<double> ours, theirs, oursOver, theirsOver;
  for (int round = -1; round < kRounds; ++round) {  // round -1 warms both up
    const std::string a = (base / "ours").string(), b = (base / "unzip").string();
    auto extractOurs = [&] {
      return QuonCore::Util::IOUtils::ExtractZip(zip, a) == QuonCore::Resource::ResourceOperationError::None;
    };
    auto extractUnzip = [&] {
      if (RunUnzip(zip, b)) return true;
      std::fprintf(stderr, "bench_zip: the unzip baseline did not run (is unzip installed?)\n");
      return false;
    };
    const double t1 = Millis(extractOurs);
    const double t2 = Millis(extractUnzip);
    const double t3 = Millis(extractOurs);
    const double t4 = Millis(extractUnzip);
    if (round == -1) {
      int filesA = 0, filesB = 0;
      const auto bytesA = TreeBytes(a, filesA), bytesB = TreeBytes(b, filesB);
      if (filesA != kFiles || filesA != filesB || bytesA != bytesB) {
        std::fprintf(stderr, "outputs differ: %d files / %ju bytes against %d / %ju\n", filesA, bytesA, filesB, bytesB);
        return 1;
      }
    } else {
      ours.push_back(t1);
      theirs.push_back(t2);
      oursOver.push_back(t3);
      theirsOver.push_back(t4);
    }
    fs::remove_all(a);
    fs::remove_all(b);
  }
  std::printf("zip of %d files, %ju KiB; %d interleaved rounds under %s\n", kFiles,
              static_cast<uintmax_t>(fs::file_size(zip) / 1024), kRounds, base.c_str());
  Report("into fresh folders", ours, theirs);
  Report("over the existing trees", oursOver, theirsOver);
  fs::remove_all(base);
  return 0;
}
