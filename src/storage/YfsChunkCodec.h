#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <vector>

namespace QuonCore::Resource {

// The compression layer of a script archive body: a bare run of chunks, each
//   flags varint | uncompressed length varint | [compressed length varint] | payload
// where the payload is one independent LZ4 block (flag bit 0) or the bytes as they are.
// No stream header, end marker or checksum: the stream ends where the bytes end.
// Writers cut the body into blocks of BLOCK_SIZE, so a chunk standing for more is damage.
// Damaged input throws std::runtime_error; nothing is allocated from a length field
// beyond what the input bytes can really stand for.
class YfsChunkCodec {
 public:
  static constexpr size_t BLOCK_SIZE = 1048576;
  static constexpr uint64_t FLAG_COMPRESSED = 1;
  static constexpr uint64_t FLAG_HIGH_COMPRESSION = 2;
  // A body is indexed by signed 32-bit offsets, so no stream may stand for more.
  static constexpr size_t MAX_OUTPUT = 0x7fffffff;

  // Checks the framing of every chunk and returns the total uncompressed size, without
  // decoding. The LZ4 blocks themselves are checked by Decode.
  static size_t Measure(std::span<const uint8_t> in);
  // Decodes `in` into `out`, which must be exactly Measure(in) bytes long.
  static void Decode(std::span<const uint8_t> in, std::span<uint8_t> out);
  static std::vector<uint8_t> Decode(std::span<const uint8_t> in);
  static std::vector<uint8_t> Encode(std::span<const uint8_t> in);

  // Decodes a stream still under a repeating XOR key (key position 0 at its first
  // byte), removing the key in place as each piece is first read: the chunk heads while
  // measuring, each payload just before it is decoded, while it is still in cache.
  // `allocate` is called once with the total size and returns the output to fill. On
  // success all of `in` is plain; on failure some of it may still be keyed.
  using Allocate = std::function<std::span<uint8_t>(size_t size)>;
  static void DecodeKeyed(std::span<uint8_t> in, std::span<const uint8_t> key, const Allocate& allocate);

  // XORs `data` with `key`, starting at key position `keyPosition`.
  static void ApplyKey(uint8_t* data, size_t length, std::span<const uint8_t> key, size_t keyPosition);

  // Stream forms, copying through a 1024-byte buffer; neither closes its streams.
  static void Decode(std::istream& in, std::ostream& out);
  static void Encode(std::istream& in, std::ostream& out);

  // One chunk for `block` (at most BLOCK_SIZE bytes) into `out`, replacing its content:
  // what Writer emits for a block of these bytes.
  static void EncodeChunk(std::span<const uint8_t> block, std::vector<uint8_t>& out);

  // Reads a stream still under a repeating XOR key (key position 0 at its first byte)
  // one chunk at a time, leaving the input as it is: for readers that never need the
  // whole output at once. Next throws std::runtime_error for damage, as Decode does.
  class ChunkReader {
   public:
    ChunkReader(std::span<const uint8_t> in, std::span<const uint8_t> key) : in_(in), key_(key) {}
    // The next chunk's bytes into `block` (resized to them); false at the end.
    bool Next(std::vector<uint8_t>& block);

   private:
    std::span<const uint8_t> in_;
    std::span<const uint8_t> key_;
    std::vector<uint8_t> payload_;
    uint64_t offset_ = 0;
    uint64_t total_ = 0;
  };

  // Chunk writer: gathers input in a block of BLOCK_SIZE bytes and hands one encoded
  // chunk to the sink per full block, and one for the rest on Flush. A chunk is stored
  // raw when LZ4 cannot make it smaller.
  class Writer {
   public:
    using Sink = std::function<void(const uint8_t* data, size_t length)>;
    explicit Writer(Sink sink);
    void Write(const uint8_t* data, size_t length);
    void Write(std::span<const uint8_t> data) { Write(data.data(), data.size()); }
    void Flush();

   private:
    void EmitBlock();
    Sink sink_;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> chunk_;
    size_t used_ = 0;
  };
};

}  // namespace QuonCore::Resource
