/*
 * Checks the chunk codec in both directions against a small independent parser of the framing: a
 * flags varint, the uncompressed length, a compressed length when bit 0 of the flags is set, then
 * the payload. The tests run their inputs through the buffer calls and through the stream calls of
 * DataYfs, which must agree on output and on refusal. Fixture helpers build the hand-made streams,
 * so the decoder is also tested on input that did not come from the encoder.
 */
#include "storage/YfsChunkCodec.h"

#include <gtest/gtest.h>

#include <sstream>

#include "YfsFixtures.h"
#include "storage/DataYfs.h"

using namespace YfsFixtures;
using QuonCore::Resource::YfsChunkCodec;

namespace {

constexpr size_t kBlock = 1048576;

struct Chunk {
  uint64_t flags, uncompressed;
  bool hasCompressedLength;
  Bytes payload;
  // Payloads are left out, so an expected chunk can be listed with an empty one; payload sizes and
  // raw bytes are checked separately.
  bool operator==(const Chunk& o) const {
    return flags == o.flags && uncompressed == o.uncompressed && hasCompressedLength == o.hasCompressedLength;
  }
};

// Splits an encoded stream by the documented framing.
std::vector<Chunk> Chunks(const Bytes& in) {
  std::vector<Chunk> out;
  size_t pos = 0;
  auto varint = [&] {
    uint64_t v = 0;
    // The low seven bits come first: 1000 is stored as E8 07, giving 0x68 | 7 << 7. A varint cut
    // short makes at() throw instead of reading on.
    for (int shift = 0;; shift += 7) {
      const uint8_t c = in.at(pos++);
      v |= static_cast<uint64_t>(c & 0x7f) << shift;
      if (!(c & 0x80)) return v;
    }
  };
  while (pos < in.size()) {
    Chunk c{};
    c.flags = varint();
    c.uncompressed = varint();
    c.hasCompressedLength = c.flags & 1;
    const uint64_t n = c.hasCompressedLength ? varint() : c.uncompressed;
    c.payload.assign(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + n));
    pos += n;
    out.push_back(c);
  }
  return out;
}

std::string Encoded(const std::string& s) {
  std::istringstream in(s);
  std::ostringstream out;
  QuonCore::Resource::DataYfs::CompressLZ4(in, out);
  return out.str();
}

std::string Decoded(const std::string& s) {
  std::istringstream in(s);
  std::ostringstream out;
  QuonCore::Resource::DataYfs::DecompressLZ4(in, out);
  return out.str();
}

}  // namespace

// One byte past a block starts a second chunk, and a single byte cannot shrink, so it is stored
// raw with flags 0. Two and a half blocks are 2621440 bytes: two chunks of 1048576 and one of
// 524288.
TEST(YfsChunkCodec, ChunksFollowTheBlockSize) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<Chunk> chunks;
  } cases[] = {
      {"nothing", "", {}},
      {"small script", Text(1000), {{1, 1000, true, {}}}},
      {"incompressible", Noise(1000), {{0, 1000, false, {}}}},
      {"exactly one block", Text(kBlock), {{1, kBlock, true, {}}}},
      {"one byte more", Text(kBlock + 1), {{1, kBlock, true, {}}, {0, 1, false, {}}}},
      {"two and a half blocks", Text(kBlock * 5 / 2),
       {{1, kBlock, true, {}}, {1, kBlock, true, {}}, {1, kBlock / 2, true, {}}}},
  };
  for (const Case& c : cases) {
    const Bytes input = B(c.input);
    const Bytes encoded = YfsChunkCodec::Encode(input);
    const auto chunks = Chunks(encoded);
    EXPECT_EQ(chunks, c.chunks) << c.what;
    for (const Chunk& k : chunks) {
      if (k.hasCompressedLength) {
        EXPECT_LT(k.payload.size(), k.uncompressed) << c.what;
      }
    }
    // Comparing with the whole input works because the one case that starts with a raw chunk has
    // just that chunk.
    if (!chunks.empty() && !chunks[0].hasCompressedLength) {
      EXPECT_EQ(chunks[0].payload, input) << c.what;
    }
    EXPECT_EQ(YfsChunkCodec::Measure(encoded), input.size()) << c.what;
    EXPECT_EQ(YfsChunkCodec::Decode(encoded), input) << c.what;
    EXPECT_EQ(Encoded(c.input), std::string(encoded.begin(), encoded.end())) << c.what << ": stream form";
    EXPECT_EQ(Decoded(std::string(encoded.begin(), encoded.end())), c.input) << c.what << ": stream form";
  }
}

TEST(YfsChunkCodec, EmptyChunksAreSkipped) {
  const Bytes a = B("hello "), b = B("world");
  // An empty raw chunk is the two bytes 00 00; at the front or in the middle it must add nothing
  // and must not end the stream.
  Bytes stream = Cat({RawChunk({}), RawChunk(a), YfsChunkCodec::Encode(B(Text(3000))), RawChunk({}), RawChunk(b)});
  const Bytes want = Cat({a, B(Text(3000)), b});
  EXPECT_EQ(YfsChunkCodec::Decode(stream), want);
  EXPECT_EQ(Decoded(std::string(stream.begin(), stream.end())), std::string(want.begin(), want.end()));
}

// Both readers refuse the same damage, and neither sizes anything from a length it
// has not seen the bytes for.
TEST(YfsChunkCodec, DamagedStreamsThrowInBothForms) {
  const Bytes good = YfsChunkCodec::Encode(B(Text(5000)));
  auto head = [](std::initializer_list<uint64_t> varints, size_t payload) {
    Bytes out;
    for (uint64_t v : varints) PutVarint(out, v);
    out.insert(out.end(), payload, 0x11);
    return out;
  };
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"payload cut", Bytes(good.begin(), good.end() - 1)},
      {"varint cut", {0x01, 0xff}},
      {"compressed length missing", {0x01, 0x05}},
      {"compressed longer than uncompressed", head({1, 3, 4}, 4)},
      {"unknown flag", head({8, 2}, 2)},
      {"claims 2 GiB from 8 bytes", head({1, 0x7fffffff, 8}, 8)},
      {"claims a block from 8 bytes", head({1, kBlock, 8}, 8)},
      {"claims a raw 1 TiB", head({0, 1ull << 40}, 16)},
      {"raw chunk over a block", head({0, kBlock + 1}, kBlock + 1)},
      {"more than 2 GiB in all",
       [&] {
         // A block from 4113 bytes stays within the roughly 255 to 1 that LZ4 can reach, so no
         // chunk is implausible by its lengths alone. 2049 of them claim 2 GiB plus 1 MiB from
         // about 8.4 MB of input.
         const Bytes one = head({1, kBlock, kBlock / 255 + 1}, kBlock / 255 + 1);
         Bytes all;
         for (int i = 0; i < 2049; ++i) all.insert(all.end(), one.begin(), one.end());
         return all;
       }()},
      {"garbage block", head({1, 64, 10}, 10)},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(YfsChunkCodec::Decode(c.stream), std::runtime_error) << c.what;
    EXPECT_THROW(Decoded(std::string(c.stream.begin(), c.stream.end())), std::runtime_error) << c.what;
  }
}
