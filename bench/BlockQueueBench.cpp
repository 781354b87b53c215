// BlockQueue against a std::mutex + std::deque queue of the same bound: 4 producers
// and 4 consumers move a fixed number of items; both sides spin with yield on
// full/empty, so the two differ only in the queue.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "core/BlockQueue.h"

namespace {

constexpr int32_t kCapacity = 1024;  // BlockQueue holds capacity - 1 items
constexpr int kProducers = 4;
constexpr int kConsumers = 4;
// Must divide evenly by both thread counts: 1048576 / 4 gives 262144 items per producer and per
// consumer. If the two totals differed, one side would spin forever on a full or empty queue.
constexpr int64_t kItems = 1 << 20;  // per iteration, split evenly over the threads

// Has the same Enqueue and Dequeue shape as BlockQueue, so Transfer can drive either. Both calls
// return false at once instead of waiting, which leaves the retry to the caller.
template <typename T>
class MutexDequeQueue {
 public:
  explicit MutexDequeQueue(size_t bound) : bound_(bound) {}
  bool Enqueue(T&& value) {
    std::lock_guard lock(mutex_);
    // Returns before value is moved from, so the caller can retry with the same item.
    if (queue_.size() >= bound_) return false;
    queue_.push_back(std::move(value));
    return true;
  }
  bool Dequeue(T& value) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    value = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

 private:
  const size_t bound_;
  std::mutex mutex_;
  std::deque<T> queue_;
};

// Returns the wall time of one transfer of kItems; thread start-up is outside it.
template <typename Queue>
double Transfer(Queue& queue) {
  std::atomic<bool> go{false};
  std::atomic<uint64_t> sink{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      // Gives each producer its own range: producer 1 sends 262144 to 524287.
      const uint64_t base = static_cast<uint64_t>(p) * (kItems / kProducers);
      for (uint64_t i = 0; i < kItems / kProducers; ++i) {
        uint64_t item = base + i;
        while (!queue.Enqueue(std::move(item))) std::this_thread::yield();
      }
    });
  }
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      // Summed locally, so consumers touch the shared atomic once each rather than once per item.
      uint64_t sum = 0;
      uint64_t item = 0;
      for (int64_t i = 0; i < kItems / kConsumers; ++i) {
        while (!queue.Dequeue(item)) std::this_thread::yield();
        sum += item;
      }
      sink.fetch_add(sum, std::memory_order_relaxed);
    });
  }
  const auto start = std::chrono::steady_clock::now();
  go.store(true, std::memory_order_release);
  // Every item sent has been taken once the joins return, so the queue is empty again for the next
  // iteration.
  for (auto& t : threads) t.join();
  const auto end = std::chrono::steady_clock::now();
  // Uses the sums, so the compiler can't discard the consumers' work.
  benchmark::DoNotOptimize(sink.load());
  return std::chrono::duration<double>(end - start).count();
}

template <typename Queue>
void Run(benchmark::State& state, Queue& queue) {
  // Reports Transfer's own time, which counts only because the registrations below set
  // UseManualTime.
  for (auto _ : state) state.SetIterationTime(Transfer(queue));
  // Yields the items_per_second counter that the summary's ratio is built from.
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_BlockQueue(benchmark::State& state) {
  QuonCore::BlockQueue<uint64_t> queue(kCapacity);
  Run(state, queue);
}

void BM_MutexDeque(benchmark::State& state) {
  // 1023, the number of items BlockQueue can hold at this capacity.
  MutexDequeQueue<uint64_t> queue(static_cast<size_t>(kCapacity - 1));
  Run(state, queue);
}

// With aggregates only, the collector sees no single repetitions, so the summary prints the ratio
// of the medians.
BENCHMARK(BM_BlockQueue)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MutexDeque)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void Summarise(const QuonBench::Collector& c) {
  // The 1 is the library's thread count; the eight workers are started inside Transfer.
  QuonBench::PrintThroughputRatio(c, "BlockQueue 4P/4C vs mutex+deque (goal >= 1.0)", "BM_BlockQueue",
                                  "BM_MutexDeque", 1);
}

}  // namespace

int main(int argc, char** argv) { return QuonBench::RunAndSummarise(argc, argv, Summarise); }
