// Script archives from outside bytes: the whole reader, and the chunk reader in its
// three forms (whole, stream, chunk by chunk), which must agree with each other.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "storage/DataYfs.h"
#include "storage/YfsChunkCodec.h"

using QuonCore::Resource::DataYfs;
using QuonCore::Resource::YfsChunkCodec;

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A header the reader accepts, so the fuzzer's bytes reach the body.
Bytes WithHeader(const uint8_t* data, size_t size) {
  Bytes out;
  DataYfs::WriteHeader(out, DataYfs::Header{2, 1, 0, "d version:2"});
  const size_t at = out.size();
  out.insert(out.end(), data, data + size);
  DataYfs::XorWithKey(DataYfs::key(), out, static_cast<int64_t>(at), static_cast<int64_t>(size));
  return out;
}

// The fuzzer's bytes as a body, stored in raw chunks of at most a block.
Bytes WithBody(const uint8_t* data, size_t size) {
  Bytes packed;
  size_t at = 0;
  do {
    const size_t n = std::min(size - at, YfsChunkCodec::BLOCK_SIZE);
    packed.push_back(0);
    for (uint64_t v = n;; v >>= 7) {
      packed.push_back(static_cast<uint8_t>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
      if (v < 0x80) break;
    }
    packed.insert(packed.end(), data + at, data + at + n);
    at += n;
  } while (at < size);
  return WithHeader(packed.data(), packed.size());
}

// Every entry can be asked for; a loaded archive rebuilt by the writer loads the same.
void Exercise(const DataYfs& archive) {
  Bytes table, data;
  bool inRange = true;
  for (const auto& e : archive.fileInfos().entries) {
    try {
      const auto bytes = archive.Get(e.name);
      Check(e.name.empty() || (bytes && bytes->size() == static_cast<size_t>(e.length)));
      DataYfs::AddFile(table, data, e.name, e.crc, archive.Slice(e), 0, e.length, e.flag);
    } catch (const std::out_of_range&) {
      inRange = false;
    }
  }
  if (!inRange || table.empty()) return;
  Bytes again = DataYfs::BuildArchive(DataYfs::Header{2, 1, 0, ""}, table, data);
  const auto reloaded = DataYfs::Load(again);
  Check(reloaded != nullptr);
  Check(reloaded->fileInfos().entries.size() == archive.fileInfos().entries.size());
  for (const auto& e : archive.fileInfos().entries) {
    const auto* r = reloaded->fileInfos().Find(e.name);
    Check(r && r->flag == e.flag && r->crc == e.crc);
    const auto a = archive.Slice(e), b = reloaded->Slice(*r);
    Check(a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()));
  }
}

void ChunkReaders(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  bool memoryOk = true, streamOk = true;
  Bytes memory;
  try {
    memory = YfsChunkCodec::Decode(in);
  } catch (const std::runtime_error&) {
    memoryOk = false;
  }
  std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream os;
  try {
    YfsChunkCodec::Decode(is, os);
  } catch (const std::runtime_error&) {
    streamOk = false;
  }
  Check(memoryOk == streamOk);
  // The reader that hands out one chunk at a time agrees with both.
  bool chunksOk = true;
  Bytes chunks, block;
  try {
    YfsChunkCodec::ChunkReader reader(in, {});
    while (reader.Next(block)) chunks.insert(chunks.end(), block.begin(), block.end());
  } catch (const std::runtime_error&) {
    chunksOk = false;
  }
  Check(chunksOk == memoryOk);
  if (chunksOk) Check(chunks == memory);
  if (memoryOk) {
    const std::string s = os.str();
    Check(s.size() == memory.size() && (s.empty() || std::memcmp(s.data(), memory.data(), s.size()) == 0));
    // And the writer's output of what was read reads back the same.
    Check(YfsChunkCodec::Decode(YfsChunkCodec::Encode(memory)) == memory);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 4;
  ++data;
  --size;
  Bytes file;
  switch (mode) {
    case 0: file.assign(data, data + size); break;
    case 1: file = WithHeader(data, size); break;
    case 2: file = WithBody(data, size); break;
    default: ChunkReaders(data, size); return 0;
  }
  std::optional<DataYfs::Header> header;
  const int32_t at = DataYfs::GetHeader(file, header);
  Bytes plain = file;
  if (at != 0) DataYfs::XorWithKey(DataYfs::key(), plain, at, static_cast<int64_t>(plain.size()) - at);
  if (const auto archive = DataYfs::Load(file)) {
    // The key comes off as the reader goes; a loaded file ends up wholly unscrambled.
    Check(file == plain);
    Exercise(*archive);
  }
  return 0;
}
