#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Object;

// Named, nestable timing regions ("samples"). Any thread may open and close samples;
// each thread nests its own, and every thread's closed samples add into one table.
// A sample is keyed by its name and, when given, the scene object it is linked to.
class Profiler {
 public:
  struct Entry {
    std::string name;
    std::string context;  // path of the linked scene object, "" for none
    int64_t calls = 0;
    int64_t totalNs = 0;  // inclusive of nested samples
    int64_t selfNs = 0;   // without nested samples
    int64_t maxNs = 0;    // longest single call
  };

  static void BeginSample(std::string_view name, const Object* context = nullptr);
  // Closes the calling thread's innermost sample; false (and nothing changes) when the
  // thread has none open.
  static bool EndSample();

  // Closed samples so far, longest total first.
  static std::vector<Entry> Snapshot();
  // Calls to EndSample without an open sample, over all threads.
  static int64_t unmatchedEnds();
  // A table of Snapshot() for people, one line a sample.
  static std::string Report();
  // Forgets every total (open samples of other threads still close into the new table).
  static void Reset();
};

}  // namespace Engine
