// CacheBuffer Get/Recycle of 256-byte buffers against constructing and destroying a
// std::vector<uint8_t>(256): both hand out a zero-filled 256-byte buffer.
#include <cstdint>
#include <vector>

#include "BenchReport.h"
#include "core/CacheBuffer.h"

namespace {

constexpr int32_t kSize = 256;

void BM_CacheBuffer(benchmark::State& state) {
  for (auto _ : state) {
    auto buffer = QuonCore::CacheBuffer::Get(kSize);
    benchmark::DoNotOptimize(buffer.data());
    QuonCore::CacheBuffer::Recycle(buffer);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_VectorBuffer(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> buffer(kSize);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Every repetition is reported, so that the summary can pair them into ratios.
BENCHMARK(BM_CacheBuffer)->Threads(1)->Threads(8)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_VectorBuffer)->Threads(1)->Threads(8)->UseRealTime()->Repetitions(9);

void Summarise(const QuonBench::Collector& c) {
  QuonBench::PrintThroughputRatio(c, "CacheBuffer 256 B, 1 thread vs std::vector<uint8_t>(256) (goal >= 1.0)",
                                  "BM_CacheBuffer", "BM_VectorBuffer", 1);
  QuonBench::PrintThroughputRatio(c, "CacheBuffer 256 B, 8 threads vs std::vector<uint8_t>(256) (goal >= 1.0)",
                                  "BM_CacheBuffer", "BM_VectorBuffer", 8);
}

}  // namespace

int main(int argc, char** argv) { return QuonBench::RunAndSummarise(argc, argv, Summarise); }
