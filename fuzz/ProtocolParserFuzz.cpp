// TCP frames from outside bytes: the stream cut into pieces chosen by the input must
// give the same bodies as the whole stream read at once (copied out or read in place),
// bodies must survive being framed again, and the parser must never hold more than one
// incomplete frame.
//
// Input: byte 0 bit 0 = scrambling, byte 1 = seed of the piece sizes, then the stream.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "core/CacheBuffer.h"
#include "network/ProtocolParser.h"

using QuonCore::CacheBuffer;
using QuonCore::Network::PooledBytes;
using QuonCore::Network::ProtocolParser;

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The whole stream at once, parsed plainly: complete frames with a body, in order.
std::vector<Bytes> Reference(std::span<const uint8_t> stream, bool scrambled) {
  std::vector<Bytes> out;
  size_t at = 0;
  while (stream.size() - at >= 2) {
    const size_t n = static_cast<size_t>(stream[at]) << 8 | stream[at + 1];
    if (stream.size() - at - 2 < n) break;
    if (n > 0) {
      Bytes body(stream.begin() + static_cast<std::ptrdiff_t>(at + 2),
                 stream.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
      if (scrambled && n > 1) Check(ProtocolParser::Decrypt(body, 0, static_cast<int32_t>(n)));
      out.push_back(std::move(body));
    }
    at += 2 + n;
  }
  return out;
}

Bytes Take(PooledBytes& body) {
  Check(body.length > 0 && body.length <= ProtocolParser::MAX_BODY);
  Check(body.data.size() >= static_cast<size_t>(body.length));
  Bytes out(body.data.begin(), body.data.begin() + body.length);
  CacheBuffer::Recycle(body.data);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool scrambled = (data[0] & 1) != 0;
  std::minstd_rand pieces(data[1] + 1u);
  const std::span<const uint8_t> stream(data + 2, size - 2);

  // Copying bodies out (Unpack) and reading them in place (UnpackView) agree.
  ProtocolParser parser, viewer;
  parser.set_isEncrypted(scrambled);
  viewer.set_isEncrypted(scrambled);
  std::vector<Bytes> got, viewed;
  for (size_t at = 0; at < stream.size();) {
    const size_t n = std::min<size_t>(stream.size() - at, 1 + pieces() % 9000);
    parser.Receive(stream.subspan(at, n), static_cast<int32_t>(n));
    viewer.Receive(stream.subspan(at, n), static_cast<int32_t>(n));
    at += n;
    for (PooledBytes body = parser.Unpack(); body; body = parser.Unpack()) got.push_back(Take(body));
    for (auto body = viewer.UnpackView(); !body.empty(); body = viewer.UnpackView())
      viewed.emplace_back(body.begin(), body.end());
    // Only the start of one frame can be left: at most its length field and 65534 bytes.
    Check(parser.unreadCount() <= ProtocolParser::MAX_BODY + 1);
  }
  Check(got == Reference(stream, scrambled));
  Check(viewed == got);

  // Framed again and read back by a fresh parser, each body comes out unchanged.
  ProtocolParser again;
  again.set_isEncrypted(scrambled);
  for (const Bytes& body : got) {
    PooledBytes frame = parser.Pack(body, static_cast<int32_t>(body.size()));
    Check(frame.length == static_cast<int32_t>(body.size()) + 2);
    again.Receive(frame.data, frame.length);
    CacheBuffer::Recycle(frame.data);
    PooledBytes back = again.Unpack();
    Check(Take(back) == body);
  }
  return 0;
}
