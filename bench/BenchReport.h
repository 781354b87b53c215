#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const std::string key = name + "/threads:" + std::to_string(run.threads);
      if (run.run_type == Run::RT_Iteration) repetitions_[key].push_back(f);
      // The median, when there is one, wins over the single repetitions.
      if (median) medians_.insert(key);
      if (median || !medians_.count(key)) figures_[key] = f;
    }
  }

  const Figures* Find(const std::string& function, int threads = 1) const {
    auto it = figures_.find(function + "/threads:" + std::to_string(threads));
    return it == figures_.end() ? nullptr : &it->second;
  }
  // Every repetition's figures, in the order they ran.
  const std::vector<Figures>* Repetitions(const std::string& function, int threads = 1) const {
    auto it = repetitions_.find(function + "/threads:" + std::to_string(threads));
    return it == repetitions_.end() ? nullptr : &it->second;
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
  std::map<std::string, std::vector<Figures>> repetitions_;
  std::set<std::string> medians_;
};

// Smallest, median and largest of some repeated figures.
struct Spread {
  double min = 0, median = 0, max = 0;
  size_t count = 0;
  static Spread Of(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.count = v.size();
    return s;
  }
};

// "ratio M (min A, max B over N repetitions)": how a summary line gives a spread.
inline std::string SpreadText(const char* what, const Spread& s, const char* format = "%.3g") {
  char a[32], b[32], c[32], text[160];
  std::snprintf(a, sizeof a, format, s.median);
  std::snprintf(b, sizeof b, format, s.min);
  std::snprintf(c, sizeof c, format, s.max);
  std::snprintf(text, sizeof text, "%s %s (min %s, max %s over %zu repetitions)", what, a, b, c, s.count);
  return text;
}

// One "summary:" line comparing throughputs; run.sh gathers these lines at the end. The
// ratio is candidate over baseline (above 1: the candidate is faster), per repetition:
// the candidate's i-th against the baseline's i-th.
inline void PrintThroughputRatio(const Collector& c, const char* label, const std::string& candidate,
                                 const std::string& baseline, int threads) {
  const auto* a = c.Find(candidate, threads);
  const auto* b = c.Find(baseline, threads);
  if (!a || !b || b->itemsPerSecond <= 0) {
    std::printf("summary: %s: not measured\n", label);
    return;
  }
  std::vector<double> ratios;
  const auto* ar = c.Repetitions(candidate, threads);
  const auto* br = c.Repetitions(baseline, threads);
  for (size_t i = 0; ar && br && i < std::min(ar->size(), br->size()); ++i) {
    if ((*br)[i].itemsPerSecond > 0) ratios.push_back((*ar)[i].itemsPerSecond / (*br)[i].itemsPerSecond);
  }
  // Programs that report aggregates only keep no repetitions: the ratio of the medians.
  const std::string ratio = ratios.empty() ? "ratio " + std::to_string(a->itemsPerSecond / b->itemsPerSecond)
                                           : SpreadText("ratio", Spread::Of(ratios));
  std::printf("summary: %s: %.3g items/s vs %.3g items/s (medians), %s\n", label, a->itemsPerSecond, b->itemsPerSecond,
              ratio.c_str());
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
