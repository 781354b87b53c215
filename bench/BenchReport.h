#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace QuonBench {

// Console output as usual, plus each run's figures kept by "name/threads:N" so a
// program can print ratios after the run. With repetitions the median is kept.
class Collector : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, as the library's own console output does.
  Collector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  struct Figures {
    double realNs = 0;
    double itemsPerSecond = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      Figures f;
      f.realNs = run.GetAdjustedRealTime() * Scale(run.time_unit);
      if (auto it = run.counters.find("items_per_second"); it != run.counters.end()) f.itemsPerSecond = it->second;
      const std::string key = run.run_name.function_name + "/threads:" + std::to_string(run.threads);
      // The median, when there is one, wins over the single repetitions.
      if (median) medians_.insert(key);
      if (median || !medians_.count(key)) figures_[key] = f;
    }
  }

  const Figures* Find(const std::string& function, int threads = 1) const {
    auto it = figures_.find(function + "/threads:" + std::to_string(threads));
    return it == figures_.end() ? nullptr : &it->second;
  }

 private:
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
  std::map<std::string, Figures> figures_;
  std::set<std::string> medians_;
};

// One "summary:" line comparing throughputs; run.sh gathers these lines at the end.
inline void PrintThroughputRatio(const Collector& c, const char* label, const std::string& candidate,
                                 const std::string& baseline, int threads) {
  const auto* a = c.Find(candidate, threads);
  const auto* b = c.Find(baseline, threads);
  if (!a || !b || b->itemsPerSecond <= 0) {
    std::printf("summary: %s: not measured\n", label);
    return;
  }
  std::printf("summary: %s: %.3g items/s vs %.3g items/s, ratio %.3g\n", label, a->itemsPerSecond,
              b->itemsPerSecond, a->itemsPerSecond / b->itemsPerSecond);
}

// Runs the benchmarks selected by the command line, then `summarise`.
inline int RunAndSummarise(int argc, char** argv, void (*summarise)(const Collector&)) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  std::fflush(stdout);
  summarise(collector);
  return 0;
}

}  // namespace QuonBench
