// DataYfs.Load of a 20 MB script archive against raw LZ4 block decoding of the same
// chunks, and the memory Load needs beyond the file it is given. The raw decoder runs
// into an already mapped buffer (pure decoding) and into fresh ones: a loader has to
// produce a new body, and first-touch page faults on tens of megabytes cost about as
// much as the decoding.
#include <lz4.h>
#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "storage/DataYfs.h"
#include "storage/YfsChunkCodec.h"

// Heap accounting for the memory figure: live and peak bytes of operator new.
namespace {
std::atomic<long long> g_live{0}, g_peak{0}, g_count{0};

void* Counted(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const long long live = g_live += static_cast<long long>(malloc_usable_size(p));
  ++g_count;
  for (long long peak = g_peak.load(); live > peak && !g_peak.compare_exchange_weak(peak, live);) {
  }
  return p;
}

void Uncounted(void* p) {
  if (!p) return;
  g_live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return Counted(n); }
void* operator new[](size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

using QuonCore::Resource::DataYfs;
using QuonCore::Resource::YfsChunkCodec;
using Bytes = std::vector<uint8_t>;

constexpr size_t kTargetFile = 20u << 20;

struct Rng {
  uint64_t x = 0x243F6A8885A308D3ull;
  uint32_t Next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<uint32_t>(x >> 16);
  }
};

// Lua-like text from a few hundred identifiers, numbers and string literals. It packs
// at under 2:1, harder than real scripts, so the body is decoded from more payload.
std::string Script(Rng& rng, const std::vector<std::string>& words, size_t size) {
  std::string s;
  auto word = [&] { return words[rng.Next() % words.size()]; };
  auto number = [&] { return std::to_string(rng.Next() % 100000); };
  auto literal = [&] {
    std::string t;
    for (int i = 0, n = 4 + static_cast<int>(rng.Next() % 12); i < n; ++i) t += static_cast<char>('a' + rng.Next() % 26);
    return t;
  };
  auto put = [&s](std::initializer_list<std::string> parts) {
    for (const std::string& p : parts) s += p;
  };
  while (s.size() < size) {
    const std::string f = word(), a = word(), b = word();
    put({"local function ", f, "_", number(), "(", a, ", ", b, ")\n"});
    put({"  if ", a, " > ", number(), " then\n    return \"", literal(), "\"\n  end\n"});
    put({"  self.", word(), " = ", b, " * ", number(), "  -- ", literal(), " ", literal(), "\n"});
    put({"  return ", word(), ".", word(), "(", a, ", \"", literal(), "\")\nend\n\n"});
  }
  s.resize(size);
  return s;
}

Bytes BuildArchive(size_t bodyBytes) {
  Rng rng;
  std::vector<std::string> words;
  for (int i = 0; i < 400; ++i) {
    std::string w;
    for (int j = 0, n = 3 + static_cast<int>(rng.Next() % 9); j < n; ++j) w += static_cast<char>('a' + rng.Next() % 26);
    words.push_back(w);
  }
  Bytes table, data;
  for (int i = 0; data.size() < bodyBytes; ++i) {
    const std::string s = Script(rng, words, 2000 + rng.Next() % 30000);
    const std::string name = "game/module" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".lua";
    DataYfs::AddFile(table, data, name, 0, {reinterpret_cast<const uint8_t*>(s.data()), s.size()}, 0,
                     static_cast<int64_t>(s.size()));
  }
  return DataYfs::BuildArchive(DataYfs::Header{2, 1, 0, "d version:2"}, table, data);
}

// Resident-set figures from /proc/self/status, in bytes.
long long StatusBytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long long kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atoll(line + std::strlen(field));
  }
  std::fclose(f);
  return kb * 1024;
}

// Resets the resident high-water mark to the current resident size.
bool ResetPeakRss() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

struct Fixture {
  Bytes file;        // the archive file as read from disk
  Bytes packed;      // its compressed body with the key removed
  size_t bodySize = 0;
  struct Block {
    const uint8_t* src;
    int compressed, uncompressed;
  };
  std::vector<Block> blocks;  // the chunks' payloads, for the raw decoder
  std::unique_ptr<uint8_t[]> out;

  Fixture() {
    // Size the body so the file comes out near 20 MB.
    const Bytes sample = BuildArchive(8u << 20);
    const double ratio = static_cast<double>(8u << 20) / static_cast<double>(sample.size());
    file = BuildArchive(static_cast<size_t>(kTargetFile * ratio));
    std::optional<DataYfs::Header> header;
    const int32_t at = DataYfs::GetHeader(file, header);
    packed.assign(file.begin() + at, file.end());
    DataYfs::XorWithKey(DataYfs::key(), packed, 0, static_cast<int64_t>(packed.size()));
    bodySize = YfsChunkCodec::Measure(packed);
    // Split by the documented framing; the writer only makes compressed or raw chunks.
    for (size_t pos = 0; pos < packed.size();) {
      auto varint = [&] {
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
          const uint8_t c = packed[pos++];
          v |= static_cast<uint64_t>(c & 0x7f) << shift;
          if (!(c & 0x80)) return v;
        }
      };
      const uint64_t flags = varint(), ulen = varint(), clen = (flags & 1) ? varint() : ulen;
      blocks.push_back({packed.data() + pos, (flags & 1) ? static_cast<int>(clen) : -1, static_cast<int>(ulen)});
      pos += clen;
    }
    out.reset(new uint8_t[bodySize]);
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// Decodes every chunk into `dst` with the plain LZ4 block call.
void RawDecode(const Fixture& f, uint8_t* dst) {
  for (const auto& b : f.blocks) {
    if (b.compressed < 0) {
      std::memcpy(dst, b.src, static_cast<size_t>(b.uncompressed));
    } else if (LZ4_decompress_safe(reinterpret_cast<const char*>(b.src), reinterpret_cast<char*>(dst), b.compressed,
                                   b.uncompressed) != b.uncompressed) {
      std::abort();
    }
    dst += b.uncompressed;
  }
}

void BM_Load(benchmark::State& state) {
  Fixture& f = F();
  Bytes work(f.file.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), f.file.data(), work.size());  // Load unscrambles in place
    state.ResumeTiming();
    auto archive = DataYfs::Load(work);
    if (!archive) {
      state.SkipWithError("Load failed");
      break;
    }
    benchmark::DoNotOptimize(archive.get());
    state.PauseTiming();
    archive.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.bodySize));
  state.counters["file_MB"] = static_cast<double>(f.file.size()) / (1 << 20);
  state.counters["body_MB"] = static_cast<double>(f.bodySize) / (1 << 20);
}

// The baseline: the same payloads through LZ4 into a buffer that is already mapped.
void BM_RawLz4(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    RawDecode(f, f.out.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.bodySize));
}

// The same, into a freshly allocated body each time, as any loader must.
void BM_RawLz4FreshBuffer(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> body(new uint8_t[f.bodySize]);
    RawDecode(f, body.get());
    benchmark::DoNotOptimize(body.get());
    state.PauseTiming();
    body.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.bodySize));
}

// The same, into a fresh block aligned and flagged for huge pages as Load's body is:
// what is left between this and Load is Load's own work.
void BM_RawLz4FreshHugePages(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    void* p = nullptr;
    if (posix_memalign(&p, 2u << 20, f.bodySize) != 0) std::abort();
    madvise(p, f.bodySize, MADV_HUGEPAGE);
    RawDecode(f, static_cast<uint8_t*>(p));
    benchmark::DoNotOptimize(p);
    state.PauseTiming();
    std::free(p);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.bodySize));
}

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawLz4)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawLz4FreshBuffer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawLz4FreshHugePages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void Summarise(const QuonBench::Collector& c) {
  Fixture& f = F();
  std::printf("summary: script archive: file %.1f MB, body %.1f MB, %zu chunks\n",
              static_cast<double>(f.file.size()) / (1 << 20), static_cast<double>(f.bodySize) / (1 << 20),
              f.blocks.size());
  QuonBench::PrintThroughputRatio(c, "DataYfs.Load vs raw LZ4 into a mapped buffer (body bytes/s)", "BM_Load",
                                  "BM_RawLz4", 1);
  QuonBench::PrintThroughputRatio(c, "DataYfs.Load vs raw LZ4 into a fresh huge-page buffer (body bytes/s)",
                                  "BM_Load", "BM_RawLz4FreshHugePages", 1);
  QuonBench::PrintThroughputRatio(c, "DataYfs.Load vs raw LZ4 into a fresh new[] buffer (body bytes/s)", "BM_Load",
                                  "BM_RawLz4FreshBuffer", 1);

  // Memory beyond the file during one Load, against the one-body-plus-file goal: the
  // resident peak (the kernel's high-water mark, reset first) and the heap calls.
  Bytes work = f.file;  // resident before the measure starts
  const bool peakReset = ResetPeakRss();
  const long long rssBefore = StatusBytes("VmRSS:"), countBefore = g_count.load(), heapBefore = g_live.load();
  g_peak.store(heapBefore);
  auto archive = DataYfs::Load(work);
  const long long peakRss = StatusBytes("VmHWM:") - rssBefore, keptRss = StatusBytes("VmRSS:") - rssBefore;
  const long long count = g_count.load() - countBefore, heapPeak = g_peak.load() - heapBefore;
  const double mb = 1 << 20;
  std::printf("summary: DataYfs.Load memory beyond the file: resident peak %.2f MB%s, kept %.2f MB, for a %.2f MB body "
              "(peak / body %.3f)\n",
              static_cast<double>(peakRss) / mb, peakReset ? "" : " (peak not reset: upper bound)",
              static_cast<double>(keptRss) / mb, static_cast<double>(f.bodySize) / mb,
              static_cast<double>(peakRss) / static_cast<double>(f.bodySize));
  std::printf("summary: DataYfs.Load heap calls: 1 body block plus %lld operator new calls peaking at %.2f MB (file table)\n",
              count, static_cast<double>(heapPeak) / mb);
}

}  // namespace

int main(int argc, char** argv) { return QuonBench::RunAndSummarise(argc, argv, Summarise); }
