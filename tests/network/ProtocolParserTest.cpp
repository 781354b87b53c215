/*
 * Checks how ProtocolParser turns bodies into length-prefixed frames and back when the bytes
 * arrive in arbitrary pieces, and what its optional scrambling does to a body. The stream tests
 * feed bytes through Receive, take bodies with Unpack or UnpackView until nothing complete is
 * left, and compare the bodies and the count of unread bytes. Expected frames come from a small
 * helper, and expected scrambling from two plain walks that share just the step constant with the
 * parser. Pooled buffers can be longer than their content, so the length decides what is read, and
 * a buffer is recycled after its bytes have been used.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "network/ProtocolParser.h"

using QuonCore::CacheBuffer;
using QuonCore::Network::PooledBytes;
using QuonCore::Network::ProtocolParser;

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the low byte of each draw. The generators are built with fixed seeds, so a failing run
// repeats exactly.
Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Builds the expected wire form: two length bytes, high byte first, then the body. A body of 300
// bytes starts with 0x01 0x2c. Bodies must stay at or below 65535 bytes, or the length would lose
// its upper bits.
Bytes Frame(const Bytes& body) {
  Bytes out{static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size() & 0xff)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The bytes of the string without a terminating zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void Feed(ProtocolParser& parser, const Bytes& bytes) { parser.Receive(bytes, static_cast<int32_t>(bytes.size())); }

// Every body the parser has complete, recycled after copying.
std::vector<Bytes> Drain(ProtocolParser& parser) {
  // Unpack gives an empty result when no whole frame is left, which ends the loop. The body is
  // copied before its buffer is recycled, because the pool may hand that memory out again.
  std::vector<Bytes> out;
  for (PooledBytes body = parser.Unpack(); body; body = parser.Unpack()) {
    EXPECT_GE(body.data.size(), static_cast<size_t>(body.length));
    out.emplace_back(body.data.begin(), body.data.begin() + body.length);
    CacheBuffer::Recycle(body.data);
  }
  return out;
}

// The walk exactly as described: a zero-filled work buffer, positions in exact
// arithmetic. The in-place routines must agree with it byte for byte.
void ReferenceEncrypt(Bytes& data, int64_t index, int64_t length) {
  // A running XOR starts from the last byte and moves on by the step, each result being stored
  // where its input was read. With a step of 1, the bytes a b c would become a^c, a^b^c, a^b.
  // Starting at step - 1 makes the walk end on the last position, which ReferenceDecrypt relies
  // on. The separate buffer keeps the inputs unchanged during the walk.
  const int64_t s = ProtocolParser::CYPHER_STEP();
  Bytes work(static_cast<size_t>(length), 0);
  int64_t p = (s - 1) % length;
  uint8_t c = data[static_cast<size_t>(index + length - 1)];
  for (int64_t k = 0; k < length; ++k) {
    c ^= data[static_cast<size_t>(index + p)];
    work[static_cast<size_t>(p)] = c;
    p = (p + s) % length;
  }
  std::copy(work.begin(), work.end(), data.begin() + index);
}

void ReferenceDecrypt(Bytes& data, int64_t index, int64_t length) {
  // Walks the same positions backwards, from the last one. Each scrambled byte is the previous
  // scrambled byte XOR the original, so XOR with the neighbour one step back recovers the
  // original.
  const int64_t s = ProtocolParser::CYPHER_STEP();
  Bytes work(static_cast<size_t>(length), 0);
  int64_t pos = length - 1;
  for (int64_t n = length - 1; n >= 0; --n) {
    // The remainder of a negative number is negative in C++, so the length is added and the
    // remainder taken again. With pos 2, step 5 and length 7, -3 becomes 4.
    const int64_t prev = ((pos - s) % length + length) % length;
    // The first byte of the chain has no scrambled predecessor: it was mixed with the original
    // last byte. That one was recovered in the first round, so it is read from the work buffer.
    // With a length of 1 nothing has been recovered yet, the buffer still holds 0, and the byte
    // stays as it was.
    const uint8_t x = n > 0 ? data[static_cast<size_t>(index + prev)] : work[static_cast<size_t>(length - 1)];
    work[static_cast<size_t>(pos)] = x ^ data[static_cast<size_t>(index + pos)];
    pos = prev;
  }
  std::copy(work.begin(), work.end(), data.begin() + index);
}

}  // namespace

TEST(ProtocolParserTest, AFrameSplitAtAnyByteComesOutOnceWholeAfterTheLastPiece) {
  // The frames take 7, 3 and 302 bytes, so every cut from 1 to 311 is tried, including those
  // inside a length field and those exactly between two frames.
  const Bytes bodies[] = {Text("first"), Text("x"), Bytes(300, 0xab)};
  const Bytes stream = Concat({Frame(bodies[0]), Frame(bodies[1]), Frame(bodies[2])});
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ProtocolParser parser;
    std::vector<Bytes> got;
    Feed(parser, Bytes(stream.begin(), stream.begin() + cut));
    for (auto& b : Drain(parser)) got.push_back(b);
    // Nothing is given before its last byte has arrived.
    size_t complete = 0, end = 0;
    // Counts the frames that end at or before the cut. For a cut at 8 the first ends at 7 and the
    // second at 10, so one body is due.
    for (const auto& b : bodies) {
      end += b.size() + 2;
      if (end <= cut) ++complete;
    }
    EXPECT_EQ(got.size(), complete);
    Feed(parser, Bytes(stream.begin() + cut, stream.end()));
    for (auto& b : Drain(parser)) got.push_back(b);
    EXPECT_EQ(got, std::vector<Bytes>(std::begin(bodies), std::end(bodies)));
    EXPECT_EQ(parser.unreadCount(), 0);
  }
}

TEST(ProtocolParserTest, ALengthFieldAloneGivesNothingWhateverItSays) {
  for (const Bytes& field : {Bytes{0, 1}, Bytes{0x12, 0x34}, Bytes{0xff, 0xff}}) {
    ProtocolParser parser;
    Feed(parser, field);
    EXPECT_FALSE(parser.Unpack());
    // The length field is still counted as unread while its body is missing, so the parser can
    // look at it again later.
    EXPECT_EQ(parser.unreadCount(), 2);
  }
}

TEST(ProtocolParserTest, EmptyFramesAreSkippedWithoutHoldingUpTheFramesBehindThem) {
  ProtocolParser parser;
  // Four zero bytes are two empty frames in a row. The last empty frame has nothing behind it and
  // must still be consumed, or the unread count would be 2.
  Feed(parser, Concat({Bytes{0, 0}, Frame(Text("abc")), Bytes{0, 0, 0, 0}, Frame(Text("z")), Bytes{0, 0}}));
  EXPECT_EQ(Drain(parser), (std::vector<Bytes>{Text("abc"), Text("z")}));
  EXPECT_EQ(parser.unreadCount(), 0);
}

TEST(ProtocolParserTest, AHostileLengthWaitsForItsBytesAndNoMore) {
  ProtocolParser parser;
  // 65535 is the largest length the field can hold. The first 1000 bytes are the field and 998
  // bytes of body, and the frame added at the end shows that the long body stops where it should.
  Bytes frame = Frame(Bytes(65535, 7));
  Feed(parser, Bytes(frame.begin(), frame.begin() + 1000));
  EXPECT_FALSE(parser.Unpack());
  Feed(parser, Bytes(frame.begin() + 1000, frame.end()));
  Feed(parser, Frame(Text("next")));
  EXPECT_EQ(Drain(parser), (std::vector<Bytes>{Bytes(65535, 7), Text("next")}));
}

// Many frames in chunks that do not line up with them, through compaction and growth
// of the stream, with and without scrambling, come out unchanged and in order.
TEST(ProtocolParserTest, RandomChunkingKeepsEveryBodyAndItsOrder) {
  for (const bool scrambled : {false, true}) {
    SCOPED_TRACE(scrambled ? "scrambled" : "plain");
    std::mt19937 rng(scrambled ? 7 : 3);
    ProtocolParser sender, receiver;
    // Sender and receiver need the same setting, since the frame itself says nothing about
    // scrambling.
    sender.set_isEncrypted(scrambled);
    receiver.set_isEncrypted(scrambled);
    std::vector<Bytes> sent;
    Bytes stream;
    for (int i = 0; i < 1500; ++i) {
      // Every hundredth body has 40000 to 65534 bytes, the others 1 to 3000. Zero is avoided
      // because Pack refuses it, and the upper end stays within the length field.
      const size_t n = i % 100 == 0 ? 40000 + rng() % 25535 : 1 + rng() % 3000;
      sent.push_back(RandomBytes(rng, n));
      PooledBytes frame = sender.Pack(sent.back(), static_cast<int32_t>(n));
      stream.insert(stream.end(), frame.data.begin(), frame.data.begin() + frame.length);
      CacheBuffer::Recycle(frame.data);
    }
    std::vector<Bytes> got;
    for (size_t at = 0; at < stream.size();) {
      // Pieces of 1 to 9000 bytes, cut to what is left, can hold several small frames or a
      // fraction of a large one.
      const size_t n = std::min<size_t>(stream.size() - at, 1 + rng() % 9000);
      receiver.Receive(std::span<const uint8_t>(stream.data() + at, n), static_cast<int32_t>(n));
      at += n;
      for (auto& b : Drain(receiver)) got.push_back(std::move(b));
    }
    EXPECT_EQ(got, sent);
  }
}

TEST(ProtocolParserTest, PackWritesTheLengthBigEndianAndScramblesOnlyTheBody) {
  const Bytes body = Text("hello, server");
  for (const bool scrambled : {false, true}) {
    ProtocolParser parser;
    parser.set_isEncrypted(scrambled);
    PooledBytes frame = parser.Pack(body, static_cast<int32_t>(body.size()));
    ASSERT_EQ(frame.length, static_cast<int32_t>(body.size() + 2));
    Bytes expected = Frame(body);
    // Scrambling starts at index 2, behind the length field, so the receiver can read the length
    // before it unscrambles. The 13-byte body keeps its plain 0, 13 in front.
    if (scrambled) ReferenceEncrypt(expected, 2, static_cast<int64_t>(body.size()));
    EXPECT_EQ(Bytes(frame.data.begin(), frame.data.begin() + frame.length), expected);
    CacheBuffer::Recycle(frame.data);
  }
}

TEST(ProtocolParserTest, OneByteBodiesSurviveScrambling) {
  ProtocolParser parser;
  parser.set_isEncrypted(true);
  PooledBytes frame = parser.Pack(Text("q"), 1);
  // A single byte goes out unscrambled even with scrambling on, because scrambling would turn it
  // into 0 and lose it. The receiving side leaves it alone too.
  EXPECT_EQ(Bytes(frame.data.begin(), frame.data.begin() + frame.length), (Bytes{0, 1, 'q'}));
  parser.Receive(frame.data, frame.length);
  CacheBuffer::Recycle(frame.data);
  EXPECT_EQ(Drain(parser), std::vector<Bytes>{Text("q")});
}

TEST(ProtocolParserTest, PackRefusesWhatNoFrameCanCarry) {
  ProtocolParser parser;
  // One byte more than a frame can carry, so the last case really has the data it claims and is
  // refused for its length.
  const Bytes big(65536, 1);
  struct Case {
    const char* name;
    std::span<const uint8_t> data;
    int32_t length;
  } cases[] = {
      {"missing body", {}, 5}, {"zero length", big, 0}, {"negative length", big, -3}, {"over 65535", big, 65536}};
  for (const auto& c : cases) {
    // These cases are answered with an empty frame, not with an exception.
    PooledBytes frame = parser.Pack(c.data, c.length);
    EXPECT_FALSE(frame) << c.name;
    EXPECT_EQ(frame.length, 0) << c.name;
  }
  // The largest body gives 65535 + 2 = 65537 bytes, and its length field still reads back as
  // 65535.
  PooledBytes largest = parser.Pack(big, 65535);
  EXPECT_EQ(largest.length, 65537);
  EXPECT_EQ(ProtocolParser::ReadLength(largest.data.data(), 0), 65535);
  CacheBuffer::Recycle(largest.data);
  // A length beyond the end of data that is present throws, unlike the missing body above, which
  // gives an empty frame.
  EXPECT_THROW(parser.Pack(Text("abc"), 4), std::invalid_argument);
}

TEST(ProtocolParserTest, InPlaceWalkMatchesTheReferenceWalk) {
  std::mt19937 rng(11);
  std::vector<int32_t> lengths;
  // Every length up to 700 is tried, then selected ones around 16384 and at the upper limit of a
  // frame.
  for (int32_t n = 1; n <= 700; ++n) lengths.push_back(n);
  for (int32_t n : {1021, 4096, 16383, 16384, 16385, 40000, 65534, 65535}) lengths.push_back(n);
  for (const int32_t n : lengths) {
    SCOPED_TRACE("length " + std::to_string(n));
    // Inside a larger buffer, so the bytes around the region are checked too.
    const Bytes original = RandomBytes(rng, static_cast<size_t>(n) + 7);
    // The region starts at 3, which leaves three bytes before it and four behind it that must not
    // change.
    Bytes ours = original, reference = original;
    ASSERT_TRUE(ProtocolParser::Encrypt(ours, 3, n));
    ReferenceEncrypt(reference, 3, n);
    ASSERT_EQ(ours, reference);
    // Decrypt is also compared on random bytes that Encrypt did not produce, so it is checked on
    // its own and not just as the inverse.
    ours = original, reference = original;
    ASSERT_TRUE(ProtocolParser::Decrypt(ours, 3, n));
    ReferenceDecrypt(reference, 3, n);
    ASSERT_EQ(ours, reference);
    ours = original;
    ASSERT_TRUE(ProtocolParser::Encrypt(ours, 3, n));
    ASSERT_TRUE(ProtocolParser::Decrypt(ours, 3, n));
    // A one-byte region is left out, because Encrypt turns it into 0 and the original cannot be
    // recovered.
    if (n >= 2) {
      ASSERT_EQ(ours, original);
    }
  }
}

TEST(ProtocolParserTest, AOneByteRegionScramblesToZeroAndUnscramblesUnchanged) {
  // The walk over one byte starts from that byte and mixes it with itself: 0x5a ^ 0x5a is 0.
  // Unscrambling mixes it with an empty work buffer, so 0x5a stays.
  Bytes one{0x5a};
  ASSERT_TRUE(ProtocolParser::Encrypt(one, 0, 1));
  EXPECT_EQ(one, Bytes{0});
  Bytes other{0x5a};
  ASSERT_TRUE(ProtocolParser::Decrypt(other, 0, 1));
  EXPECT_EQ(other, Bytes{0x5a});
}

TEST(ProtocolParserTest, ScramblingRefusesBadRegionsAndLeavesTheBytes) {
  Bytes data = Text("abcdef");
  struct Case {
    const char* name;
    // The cases with a buffer share the same six bytes, so a write by one of them would show in
    // the comparison below. Index 4 with length 3 would end at 7, one past the end.
    std::span<uint8_t> span;
    int32_t index, length;
  } cases[] = {{"missing buffer", {}, 0, 1},     {"negative index", data, -1, 3}, {"zero length", data, 0, 0},
               {"negative length", data, 0, -2}, {"past the end", data, 4, 3},    {"index past end", data, 7, 1}};
  for (const auto& c : cases) {
    EXPECT_FALSE(ProtocolParser::Encrypt(c.span, c.index, c.length)) << c.name;
    EXPECT_FALSE(ProtocolParser::Decrypt(c.span, c.index, c.length)) << c.name;
    EXPECT_EQ(data, Text("abcdef")) << c.name;
  }
}

TEST(ProtocolParserTest, LengthFieldIsTheLow16BitsBigEndian) {
  uint8_t field[4] = {};
  // 0x12345 keeps its low 16 bits, 0x2345, written as 0x23 then 0x45. The index of 1 shows that
  // the field starts at the given position and not at 0.
  ProtocolParser::WriteLength(field, 1, 0x12345);
  EXPECT_EQ(field[1], 0x23);
  EXPECT_EQ(field[2], 0x45);
  EXPECT_EQ(ProtocolParser::ReadLength(field, 1), 0x2345);
}

TEST(ProtocolParserTest, AClosedOrResetParserHoldsNothing) {
  ProtocolParser parser;
  // The stream holds a whole frame that was not taken yet and the start of a nine-byte one.
  // ResetStream drops both, and the parser can be fed again afterwards.
  Feed(parser, Concat({Frame(Text("a")), Bytes{0, 9, 1}}));
  parser.ResetStream();
  EXPECT_EQ(parser.unreadCount(), 0);
  Feed(parser, Frame(Text("after reset")));
  EXPECT_EQ(Drain(parser), std::vector<Bytes>{Text("after reset")});
  // After Close, unlike after a reset, received bytes are ignored.
  parser.Close();
  Feed(parser, Frame(Text("ignored")));
  EXPECT_FALSE(parser.Unpack());
  EXPECT_EQ(parser.unreadCount(), 0);
}

TEST(ProtocolParserTest, ViewsGiveTheSameBodiesInPlace) {
  for (const bool scrambled : {false, true}) {
    ProtocolParser sender, receiver;
    sender.set_isEncrypted(scrambled);
    receiver.set_isEncrypted(scrambled);
    const std::vector<Bytes> bodies = {Text("alpha"), Text("b"), Bytes(5000, 0x3c)};
    for (const auto& b : bodies) {
      PooledBytes frame = sender.Pack(b, static_cast<int32_t>(b.size()));
      receiver.Receive(frame.data, frame.length);
      CacheBuffer::Recycle(frame.data);
    }
    // The first two bytes are consumed as an empty frame. The remaining 0, 9, 1 wait for eight
    // more bytes, which gives the unread count of 3 below.
    receiver.Receive(Bytes{0, 0, 0, 9, 1}, 5);  // an empty frame and the start of another
    std::vector<Bytes> got;
    // An empty view ends the loop, which is unambiguous because empty frames are skipped. Each
    // view is copied before the next call, as it points into the receiver's own stream.
    for (auto view = receiver.UnpackView(); !view.empty(); view = receiver.UnpackView())
      got.emplace_back(view.begin(), view.end());
    EXPECT_EQ(got, bodies);
    EXPECT_EQ(receiver.unreadCount(), 3);
  }
}
