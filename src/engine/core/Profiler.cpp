/*
 * Times nested regions on a stack private to each thread and adds each closed one to a shared
 * table. Opening and closing work on that stack without a lock; only the merge into g_table takes
 * the mutex. Snapshot copies the table under the lock and sorts the copy after releasing it, and
 * Report formats that copy as text.
 */
#include "Profiler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "Log.h"

namespace Engine {
namespace {

using Key = std::pair<std::string, std::string>;  // name, context

struct Open {
  Key key;
  int64_t start;
  int64_t nested = 0;  // time of closed samples inside this one
};

struct Totals {
  int64_t calls = 0, totalNs = 0, selfNs = 0, maxNs = 0;
};

std::mutex g_mutex;
std::map<Key, Totals> g_table;
std::atomic<int64_t> g_unmatched{0};
thread_local std::vector<Open> t_open;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Profiler::BeginSample(std::string_view name, const Object* context) {
  // Braced initialisers run left to right, so the clock is read after the key is built and that
  // cost stays out of this sample.
  t_open.push_back({Key{std::string(name), Log::ContextPath(context)}, NowNs()});
}

bool Profiler::EndSample() {
  // Read before anything else, so the bookkeeping and the wait for the lock do not lengthen the
  // sample.
  const int64_t now = NowNs();
  if (t_open.empty()) {
    g_unmatched.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  Open open = std::move(t_open.back());
  t_open.pop_back();
  const int64_t elapsed = now - open.start;
  // Only the direct parent is charged. If A lasts 10 ms and holds B of 4 ms, which holds C of 1
  // ms, the self times are 6, 3 and 1 ms.
  if (!t_open.empty()) t_open.back().nested += elapsed;
  std::lock_guard lock(g_mutex);
  // The first close of a key creates its row with zeroed totals.
  Totals& t = g_table[open.key];
  ++t.calls;
  t.totalNs += elapsed;
  t.selfNs += elapsed - open.nested;
  t.maxNs = std::max(t.maxNs, elapsed);
  return true;
}

std::vector<Profiler::Entry> Profiler::Snapshot() {
  std::vector<Entry> out;
  {
    std::lock_guard lock(g_mutex);
    out.reserve(g_table.size());
    for (const auto& [key, t] : g_table) out.push_back({key.first, key.second, t.calls, t.totalNs, t.selfNs, t.maxNs});
  }
  // Stable, so rows with equal totals keep the map's order by name, then context.
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.totalNs > b.totalNs; });
  return out;
}

int64_t Profiler::unmatchedEnds() { return g_unmatched.load(std::memory_order_relaxed); }

std::string Profiler::Report() {
  const auto entries = Snapshot();
  std::string out = "sample                                      calls    total ms     self ms   mean us    max us\n";
  char line[512];
  for (const auto& e : entries) {
    std::string label = e.name;
    if (!e.context.empty()) label += " @" + e.context;
    std::snprintf(line, sizeof line, "%-40s %9" PRId64 " %11.3f %11.3f %9.1f %9.1f\n", label.c_str(), e.calls,
                  static_cast<double>(e.totalNs) / 1e6, static_cast<double>(e.selfNs) / 1e6,
                  static_cast<double>(e.totalNs) / 1e3 / static_cast<double>(std::max<int64_t>(1, e.calls)),
                  static_cast<double>(e.maxNs) / 1e3);
    out += line;
  }
  if (const int64_t unmatched = unmatchedEnds(); unmatched > 0)
    out += "(" + std::to_string(unmatched) + " EndSample without an open sample)\n";
  return out;
}

void Profiler::Reset() {
  std::lock_guard lock(g_mutex);
  g_table.clear();
  g_unmatched.store(0, std::memory_order_relaxed);
}

}  // namespace Engine
