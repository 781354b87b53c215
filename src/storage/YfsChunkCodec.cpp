#include "YfsChunkCodec.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>

namespace QuonCore::Resource {
namespace {

// An LZ4 block cannot stand for more than 255 bytes per payload byte (a match costs at
// least one length byte per 255 bytes it copies), so a longer claim is damage and we
// never allocate for it.
constexpr uint64_t kMaxLz4Ratio = 255;
constexpr uint64_t kKnownFlags = YfsChunkCodec::FLAG_COMPRESSED | YfsChunkCodec::FLAG_HIGH_COMPRESSION;
constexpr size_t kCopyBuffer = 1024;

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error("DataYfs chunk error: " + text); }

[[noreturn]] void FailEnd(uint64_t offset) { Fail("stream ends inside a chunk at offset " + std::to_string(offset)); }

struct ChunkHead {
  uint64_t flags = 0;
  uint64_t uncompressed = 0;
  uint64_t compressed = 0;  // meaningful with FLAG_COMPRESSED only
  uint64_t payload = 0;     // bytes that follow the head
};

// Reads one LEB128 group sequence through `next`, which yields a byte or -1 at the end.
template <typename Next>
uint64_t ReadVarint(Next&& next, uint64_t& offset) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const int c = next();
    if (c < 0) FailEnd(offset);
    ++offset;
    // Ten groups cover 64 bits; anything longer or wider is not a length we can hold.
    if (shift > 63 || (shift == 63 && (c & 0x7e) != 0)) Fail("varint too long at offset " + std::to_string(offset - 1));
    value |= static_cast<uint64_t>(c & 0x7f) << shift;
    if ((c & 0x80) == 0) return value;
  }
}

// Reads a chunk head up to its payload; `offset` counts the bytes consumed, for messages.
template <typename Next>
ChunkHead ReadHead(Next&& next, uint64_t& offset) {
  ChunkHead h;
  h.flags = ReadVarint(next, offset);
  h.uncompressed = ReadVarint(next, offset);
  if (h.flags & YfsChunkCodec::FLAG_COMPRESSED) {
    h.compressed = ReadVarint(next, offset);
    if (h.compressed > h.uncompressed) {
      Fail("compressed length " + std::to_string(h.compressed) + " exceeds uncompressed length " +
           std::to_string(h.uncompressed) + " at offset " + std::to_string(offset));
    }
    h.payload = h.compressed;
  } else {
    h.payload = h.uncompressed;
  }
  return h;
}

// Checks a head before anything is read or allocated for its payload.
void CheckHead(const ChunkHead& h, uint64_t chunkOffset) {
  // Bits 2 to 4 are reserved; an unknown bit on a raw chunk would be misread just the same.
  if ((h.flags & ~kKnownFlags) != 0) {
    Fail("flags " + std::to_string(h.flags) + " not supported at offset " + std::to_string(chunkOffset));
  }
  // Writers cut the body into blocks, so a longer chunk is damage; this also bounds
  // what a streaming reader holds at once.
  if (h.uncompressed > YfsChunkCodec::BLOCK_SIZE) {
    Fail("chunk at offset " + std::to_string(chunkOffset) + " stands for " + std::to_string(h.uncompressed) +
         " bytes, more than a block of " + std::to_string(YfsChunkCodec::BLOCK_SIZE));
  }
  if ((h.flags & YfsChunkCodec::FLAG_COMPRESSED) && h.uncompressed > h.compressed * kMaxLz4Ratio) {
    Fail("chunk at offset " + std::to_string(chunkOffset) + " claims " + std::to_string(h.uncompressed) +
         " bytes, more than its payload can hold");
  }
}

void DecodeBlock(const uint8_t* src, uint64_t srcSize, uint8_t* dst, uint64_t dstSize, uint64_t chunkOffset) {
  const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(dst),
                                      static_cast<int>(srcSize), static_cast<int>(dstSize));
  if (got < 0 || static_cast<uint64_t>(got) != dstSize) {
    Fail("LZ4 block at offset " + std::to_string(chunkOffset) + " does not decode to " + std::to_string(dstSize) +
         " bytes");
  }
}

void AppendVarint(uint8_t*& p, uint64_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<uint8_t>(value);
}

}  // namespace

namespace {

// Removes the key from input bytes on first read; a pass without a key does nothing.
struct KeyPass {
  uint8_t* data = nullptr;
  std::span<const uint8_t> key;
  void Apply(uint64_t at, uint64_t n) const {
    if (data && n > 0) YfsChunkCodec::ApplyKey(data + at, n, key, at % key.size());
  }
};

size_t MeasureChunks(std::span<const uint8_t> in, const KeyPass& pass) {
  uint64_t offset = 0;
  uint64_t total = 0;
  auto next = [&]() -> int {
    if (offset >= in.size()) return -1;
    pass.Apply(offset, 1);
    return in[offset];
  };
  while (offset < in.size()) {
    const uint64_t chunkOffset = offset;
    const ChunkHead h = ReadHead(next, offset);
    CheckHead(h, chunkOffset);
    if (h.payload > in.size() - offset) FailEnd(in.size());
    offset += h.payload;
    if (h.uncompressed > YfsChunkCodec::MAX_OUTPUT - total) {
      Fail("stream stands for more than " + std::to_string(YfsChunkCodec::MAX_OUTPUT) + " bytes");
    }
    total += h.uncompressed;
  }
  return static_cast<size_t>(total);
}

// Reads heads that MeasureChunks has already checked and made plain.
void DecodeChunks(std::span<const uint8_t> in, std::span<uint8_t> out, const KeyPass& pass) {
  uint64_t offset = 0;
  uint64_t written = 0;
  auto next = [&]() -> int { return offset < in.size() ? in[offset] : -1; };
  while (offset < in.size()) {
    const uint64_t chunkOffset = offset;
    const ChunkHead h = ReadHead(next, offset);
    CheckHead(h, chunkOffset);
    if (h.payload > in.size() - offset) FailEnd(in.size());
    if (h.uncompressed > out.size() - written) {
      Fail("output too small for the chunk at offset " + std::to_string(chunkOffset));
    }
    pass.Apply(offset, h.payload);
    if (h.uncompressed != 0) {
      if (h.flags & YfsChunkCodec::FLAG_COMPRESSED) {
        DecodeBlock(in.data() + offset, h.payload, out.data() + written, h.uncompressed, chunkOffset);
      } else {
        std::memcpy(out.data() + written, in.data() + offset, h.uncompressed);
      }
    }
    offset += h.payload;
    written += h.uncompressed;
  }
  if (written != out.size()) Fail("output of " + std::to_string(out.size()) + " bytes for " + std::to_string(written));
}

}  // namespace

size_t YfsChunkCodec::Measure(std::span<const uint8_t> in) { return MeasureChunks(in, {}); }

bool YfsChunkCodec::ChunkReader::Next(std::vector<uint8_t>& block) {
  if (offset_ >= in_.size()) return false;
  const size_t k = key_.size();
  auto next = [&]() -> int {
    if (offset_ >= in_.size()) return -1;
    return k ? in_[offset_] ^ key_[offset_ % k] : in_[offset_];
  };
  const uint64_t chunkOffset = offset_;
  const ChunkHead h = ReadHead(next, offset_);
  CheckHead(h, chunkOffset);
  if (h.payload > in_.size() - offset_) FailEnd(in_.size());
  if (h.uncompressed > MAX_OUTPUT - total_)
    Fail("stream stands for more than " + std::to_string(MAX_OUTPUT) + " bytes");
  payload_.assign(in_.begin() + static_cast<ptrdiff_t>(offset_),
                  in_.begin() + static_cast<ptrdiff_t>(offset_ + h.payload));
  if (k) ApplyKey(payload_.data(), payload_.size(), key_, offset_ % k);
  block.resize(h.uncompressed);
  if (h.uncompressed != 0) {
    if (h.flags & FLAG_COMPRESSED) {
      DecodeBlock(payload_.data(), h.payload, block.data(), h.uncompressed, chunkOffset);
    } else {
      std::memcpy(block.data(), payload_.data(), h.uncompressed);
    }
  }
  offset_ += h.payload;
  total_ += h.uncompressed;
  return true;
}

void YfsChunkCodec::Decode(std::span<const uint8_t> in, std::span<uint8_t> out) { DecodeChunks(in, out, {}); }

void YfsChunkCodec::DecodeKeyed(std::span<uint8_t> in, std::span<const uint8_t> key, const Allocate& allocate) {
  const KeyPass pass{key.empty() ? nullptr : in.data(), key};
  const size_t total = MeasureChunks(in, pass);
  DecodeChunks(in, allocate(total), pass);
}

void YfsChunkCodec::ApplyKey(uint8_t* data, size_t length, std::span<const uint8_t> key, size_t keyPosition) {
  const size_t k = key.size();
  if (k == 0 || length == 0) return;
  keyPosition %= k;
  // The key repeated out to a multiple of 64 bytes lets the main loop run in whole
  // vector widths with a fixed trip count; a bare 100-byte stride does not vectorise.
  constexpr size_t kMaxPattern = 6400;
  const size_t pattern = k / std::gcd(k, size_t{64}) * 64;
  if (pattern > kMaxPattern || length < pattern) {
    for (size_t i = 0; i < length; ++i) data[i] ^= key[(keyPosition + i) % k];
    return;
  }
  alignas(64) uint8_t ext[kMaxPattern];
  for (size_t i = 0; i < pattern; ++i) ext[i] = key[(keyPosition + i) % k];
  size_t done = 0;
  for (; done + pattern <= length; done += pattern) {
    uint8_t* p = data + done;
    for (size_t j = 0; j < pattern; ++j) p[j] ^= ext[j];
  }
  for (size_t j = 0; done + j < length; ++j) data[done + j] ^= ext[j];
}

std::vector<uint8_t> YfsChunkCodec::Decode(std::span<const uint8_t> in) {
  std::vector<uint8_t> out(Measure(in));
  Decode(in, out);
  return out;
}

std::vector<uint8_t> YfsChunkCodec::Encode(std::span<const uint8_t> in) {
  std::vector<uint8_t> out;
  Writer writer([&out](const uint8_t* data, size_t length) { out.insert(out.end(), data, data + length); });
  writer.Write(in);
  writer.Flush();
  return out;
}

void YfsChunkCodec::Decode(std::istream& in, std::ostream& out) {
  uint64_t offset = 0;
  auto next = [&]() -> int {
    const auto c = in.get();
    return c == std::istream::traits_type::eof() ? -1 : static_cast<int>(c);
  };
  std::vector<uint8_t> payload, decoded;
  char copy[kCopyBuffer];
  uint64_t total = 0;
  for (;;) {
    if (in.peek() == std::istream::traits_type::eof()) return;
    const uint64_t chunkOffset = offset;
    const ChunkHead h = ReadHead(next, offset);
    CheckHead(h, chunkOffset);
    if (h.uncompressed > MAX_OUTPUT - total)
      Fail("stream stands for more than " + std::to_string(MAX_OUTPUT) + " bytes");
    total += h.uncompressed;
    if (!(h.flags & FLAG_COMPRESSED)) {
      for (uint64_t left = h.uncompressed; left > 0;) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(left, sizeof copy));
        in.read(copy, static_cast<std::streamsize>(step));
        const auto got = static_cast<size_t>(in.gcount());
        out.write(copy, static_cast<std::streamsize>(got));
        offset += got;
        left -= got;
        if (got < step) FailEnd(offset);
      }
      continue;
    }
    // Both lengths are at most a block here.
    payload.resize(static_cast<size_t>(h.payload));
    in.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
    offset += static_cast<uint64_t>(in.gcount());
    if (static_cast<size_t>(in.gcount()) < payload.size()) FailEnd(offset);
    if (h.uncompressed == 0) continue;
    decoded.resize(static_cast<size_t>(h.uncompressed));
    DecodeBlock(payload.data(), payload.size(), decoded.data(), decoded.size(), chunkOffset);
    out.write(reinterpret_cast<const char*>(decoded.data()), static_cast<std::streamsize>(decoded.size()));
  }
}

void YfsChunkCodec::Encode(std::istream& in, std::ostream& out) {
  Writer writer([&out](const uint8_t* data, size_t length) {
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  });
  char copy[kCopyBuffer];
  while (in.read(copy, sizeof copy) || in.gcount() > 0) {
    writer.Write(reinterpret_cast<const uint8_t*>(copy), static_cast<size_t>(in.gcount()));
  }
  writer.Flush();
}

YfsChunkCodec::Writer::Writer(Sink sink) : sink_(std::move(sink)) {}

void YfsChunkCodec::Writer::Write(const uint8_t* data, size_t length) {
  while (length > 0) {
    const size_t step = std::min(length, BLOCK_SIZE - used_);
    // The block grows to its full size only for bodies that need it.
    if (used_ + step > block_.size()) block_.resize(std::min(BLOCK_SIZE, std::max(used_ + step, 2 * block_.size())));
    std::memcpy(block_.data() + used_, data, step);
    used_ += step;
    data += step;
    length -= step;
    if (used_ == BLOCK_SIZE) EmitBlock();
  }
}

void YfsChunkCodec::Writer::Flush() {
  if (used_ > 0) EmitBlock();
}

void YfsChunkCodec::Writer::EmitBlock() {
  EncodeChunk(std::span<const uint8_t>(block_.data(), used_), chunk_);
  sink_(chunk_.data(), chunk_.size());
  used_ = 0;
}

void YfsChunkCodec::EncodeChunk(std::span<const uint8_t> block, std::vector<uint8_t>& out) {
  // The payload is compressed straight into `out`, behind room for the longest head,
  // then moved up behind the real one: no second block of memory.
  constexpr size_t kMaxHead = 30;
  const int size = static_cast<int>(block.size());
  out.resize(kMaxHead + block.size());
  // An output limit equal to the input: LZ4 fails (0) when it cannot do better.
  const int packed = size == 0 ? 0
                               : LZ4_compress_default(reinterpret_cast<const char*>(block.data()),
                                                      reinterpret_cast<char*>(out.data() + kMaxHead), size, size);
  const bool compressed = packed > 0 && packed < size;
  uint8_t head[kMaxHead];
  uint8_t* p = head;
  AppendVarint(p, compressed ? FLAG_COMPRESSED : 0);
  AppendVarint(p, block.size());
  if (compressed) AppendVarint(p, static_cast<uint64_t>(packed));
  const size_t headSize = static_cast<size_t>(p - head);
  if (compressed) {
    std::memmove(out.data() + headSize, out.data() + kMaxHead, static_cast<size_t>(packed));
    out.resize(headSize + static_cast<size_t>(packed));
  } else {
    if (!block.empty()) std::memcpy(out.data() + headSize, block.data(), block.size());
    out.resize(headSize + block.size());
  }
  std::memcpy(out.data(), head, headSize);
}

}  // namespace QuonCore::Resource
