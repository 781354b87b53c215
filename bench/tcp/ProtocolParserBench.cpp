// ProtocolParser throughput in bytes of body per second: framing alone (Pack, Receive,
// Unpack) and with scrambling, against memcpy of the same bytes twice (what framing
// must at least do: copy into the frame, copy out of the stream).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "network/ProtocolParser.h"

using QuonCore::CacheBuffer;
using QuonCore::Network::PooledBytes;
using QuonCore::Network::ProtocolParser;

namespace {

constexpr int64_t kBatchBytes = 1 << 20;  // bodies per iteration: about 1 MiB

std::vector<uint8_t> Body(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> body(n);
  for (auto& b : body) b = static_cast<uint8_t>(rng());
  return body;
}

// Frames a batch of bodies and reads them back through one parser pair.
void RoundTrip(benchmark::State& state, bool scrambled) {
  const auto size = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> body = Body(static_cast<size_t>(size));
  ProtocolParser sender, receiver;
  sender.set_isEncrypted(scrambled);
  receiver.set_isEncrypted(scrambled);
  const int64_t perBatch = std::max<int64_t>(1, kBatchBytes / size);
  for (auto _ : state) {
    for (int64_t i = 0; i < perBatch; ++i) {
      PooledBytes frame = sender.Pack(body, size);
      receiver.Receive(frame.data, frame.length);
      CacheBuffer::Recycle(frame.data);
      PooledBytes out = receiver.Unpack();
      benchmark::DoNotOptimize(out.data.data());
      CacheBuffer::Recycle(out.data);
    }
  }
  state.SetBytesProcessed(state.iterations() * perBatch * size);
  state.SetItemsProcessed(state.iterations() * perBatch * size);
}

void BM_Frame(benchmark::State& state) { RoundTrip(state, false); }
void BM_FrameScrambled(benchmark::State& state) { RoundTrip(state, true); }

// The walk alone, in place over one region.
void BM_EncryptDecrypt(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> body = Body(static_cast<size_t>(size));
  for (auto _ : state) {
    ProtocolParser::Encrypt(body, 0, size);
    ProtocolParser::Decrypt(body, 0, size);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(state.iterations() * size);
}

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> body = Body(size);
  // Destinations 64 bytes into their blocks: a copy whose source and destination lie a
  // few bytes apart modulo 4096 runs many times slower, which would flatter framing.
  std::vector<uint8_t> frame(size + 128), out(size + 128);
  const int64_t perBatch = std::max<int64_t>(1, kBatchBytes / static_cast<int64_t>(size));
  for (auto _ : state) {
    for (int64_t i = 0; i < perBatch; ++i) {
      std::memcpy(frame.data() + 64, body.data(), size);
      benchmark::DoNotOptimize(frame.data());
      std::memcpy(out.data() + 64, frame.data() + 64, size);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * perBatch * static_cast<int64_t>(size));
  state.SetItemsProcessed(state.iterations() * perBatch * static_cast<int64_t>(size));
}

constexpr int kSizes[] = {100, 1024, 8192, 65535};

// One registration per body size, named "BM_Frame_100" and so on, so the summary can
// find each by name.
void Register() {
  struct Kind {
    const char* name;
    void (*run)(benchmark::State&);
  } kinds[] = {{"BM_Memcpy", BM_Memcpy},
               {"BM_Frame", BM_Frame},
               {"BM_FrameScrambled", BM_FrameScrambled},
               {"BM_EncryptDecrypt", BM_EncryptDecrypt}};
  for (const auto& k : kinds) {
    for (int size : kSizes) {
      benchmark::RegisterBenchmark((std::string(k.name) + "_" + std::to_string(size)).c_str(), k.run)
          ->Arg(size)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
}

void Summarise(const QuonBench::Collector& c) {
  for (int size : kSizes) {
    const std::string n = "_" + std::to_string(size);
    const auto* memcpyRun = c.Find("BM_Memcpy" + n);
    const auto* frame = c.Find("BM_Frame" + n);
    const auto* scrambled = c.Find("BM_FrameScrambled" + n);
    const auto* walk = c.Find("BM_EncryptDecrypt" + n);
    if (!memcpyRun || !frame || !scrambled || !walk) {
      std::printf("summary: ProtocolParser %d-byte bodies: not measured\n", size);
      continue;
    }
    std::printf(
        "summary: ProtocolParser %d-byte bodies: framing %.2f GB/s, framing+scrambling %.2f GB/s, "
        "encrypt+decrypt %.2f GB/s; framing vs 2x memcpy %.2f GB/s, ratio %.3g\n",
        size, frame->itemsPerSecond / 1e9, scrambled->itemsPerSecond / 1e9, walk->itemsPerSecond / 1e9,
        memcpyRun->itemsPerSecond / 1e9, frame->itemsPerSecond / memcpyRun->itemsPerSecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return QuonBench::RunAndSummarise(argc, argv, Summarise);
}
