// Byte layout of the KCP session packages and the handshake records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/HandshakeData.h"
#include "network/SessionPackage.h"

using namespace QuonCore::Network;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SessionPackage, MessageIdsUseLittleEndianBase128Groups) {
  // Each byte carries seven bits, lowest group first, and its high bit says that another follows.
  // 300 is 2 * 128 + 44, so it becomes 44 + 0x80 = 0xAC, then 0x02. The cases sit on both sides of
  // each point where one more byte is needed.
  const struct {
    uint32_t id;
    Bytes bytes;
  } cases[] = {
      {5, {0x05}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {2097152, {0x80, 0x80, 0x80, 0x01}},
      {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
      {268435456, {0x80, 0x80, 0x80, 0x80, 0x01}},
      {2147483647, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Bytes out;
    SessionPackage::WriteMsgId(out, c.id);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(SessionPackage::MsgIdLength(c.id), static_cast<int32_t>(c.bytes.size()));
    // Two bytes in front let the read start at index 2. The returned length must cover the id
    // alone, without that offset.
    Bytes framed = {9, 9};
    framed.insert(framed.end(), c.bytes.begin(), c.bytes.end());
    framed.push_back(0x80);  // what follows the id does not matter
    const auto read = SessionPackage::ReadMsgId(framed.data(), framed.size(), 2);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value, c.id);
    EXPECT_EQ(read->length, static_cast<int32_t>(c.bytes.size()));
  }
}

TEST(SessionPackage, MalformedMessageIdsAreRefused) {
  // The end is given apart from the bytes, so in the second case the id itself is well formed but
  // lies partly behind the end. An id has at most five bytes, and the fifth may go up to 0x07:
  // 0x0F there would exceed 2147483647.
  const struct {
    const char* name;
    Bytes bytes;
    size_t end;
  } cases[] = {
      {"ends at the package end", {0x80, 0x80}, 2},
      {"the end cuts it short", {0x80, 0x01}, 1},
      {"six bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 6},
      {"above the signed range", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 5},
      {"nothing to read", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SessionPackage::ReadMsgId(c.bytes.data(), c.end, 0).has_value());
  }
}

TEST(SessionPackage, WorkedPackagesMatchByteForByte) {
  const Bytes twoBytes = {0xAA, 0xBB};
  const Bytes oneByte = {0xAA};
  // Byte 0 is the type, and the next three are the body length, high byte first. The body here is
  // one flag byte, two of route, four of the third argument and two of payload, 9 in all.
  EXPECT_EQ(SessionPackage::Notify(twoBytes, 0x0102, 3),
            (Bytes{0x04, 0x00, 0x00, 0x09, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB}));
  // The id 300 adds two bytes between the flag and the route, so with one byte of payload the
  // length is 1 + 2 + 2 + 4 + 1 = 10.
  EXPECT_EQ(SessionPackage::Request(oneByte, 0x0102, 3, 300),
            (Bytes{0x04, 0x00, 0x00, 0x0A, 0x00, 0xAC, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 0xAA}));
  EXPECT_EQ(SessionPackage::Response(300, oneByte), (Bytes{0x04, 0x00, 0x00, 0x04, 0x04, 0xAC, 0x02, 0xAA}));
  // With true, the flag byte is 7 and the numbers 7 and -2 follow in four bytes each, -2 as FF FF
  // FF FE. With false, the flag byte is 6 and both are left out, which shortens the body from 16
  // to 8 bytes.
  EXPECT_EQ(SessionPackage::Push(0x0102, true, 7, -2, oneByte),
            (Bytes{0x04, 0x00, 0x00, 0x10, 0x07, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE, 0xAA}));
  EXPECT_EQ(SessionPackage::Push(0x0102, false, 7, -2, oneByte),
            (Bytes{0x04, 0x00, 0x00, 0x08, 0x06, 0x01, 0x02, 0, 0, 0, 0, 0xAA}));
  EXPECT_EQ(SessionPackage::Make(SessionPackage::TYPE_KICK, {}), (Bytes{5, 0, 0, 0}));
}

TEST(SessionPackage, BodiesThatTheLengthFieldCannotDescribeAreRefused) {
  // The length field has three bytes, so the largest body it describes is 0xFFFFFF bytes, one less
  // than MAX_LENGTH.
  const Bytes largest(SessionPackage::MAX_LENGTH - 1);
  const Bytes tooLarge(SessionPackage::MAX_LENGTH);
  const auto made = SessionPackage::Make(SessionPackage::TYPE_DATA, largest);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ((Bytes{(*made)[0], (*made)[1], (*made)[2], (*made)[3]}), (Bytes{4, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(SessionPackage::Make(SessionPackage::TYPE_DATA, tooLarge).has_value());
  // Notify puts seven bytes before the payload: flag, route and destination. A payload of
  // MAX_LENGTH - 7 thus makes a body of MAX_LENGTH, just too long, and one byte less fits.
  EXPECT_FALSE(SessionPackage::Notify(Bytes(SessionPackage::MAX_LENGTH - 7), 1, 1).has_value());
  EXPECT_TRUE(SessionPackage::Notify(Bytes(SessionPackage::MAX_LENGTH - 8), 1, 1).has_value());
}

TEST(SessionPackage, CheckCompleteAcceptsExactlyOneWholePackage) {
  // The size must equal the header plus the stated length, so trailing bytes are refused just like
  // missing ones. Heartbeat and kick must have no body, while a data package may be empty at this
  // level. A handshake ack is refused even at its exact size, because it travels from client to
  // server.
  const struct {
    const char* name;
    Bytes bytes;
    bool complete;
  } cases[] = {
      {"handshake, exact", {1, 0, 0, 2, '{', '}'}, true},
      {"handshake, short", {1, 0, 0, 2, '{'}, false},
      {"handshake, long", {1, 0, 0, 2, '{', '}', 0}, false},
      {"data, exact", {4, 0, 0, 1, 0}, true},
      {"data, empty body", {4, 0, 0, 0}, true},
      {"heartbeat", {3, 0, 0, 0}, true},
      {"heartbeat with a body", {3, 0, 0, 1, 0}, false},
      {"kick", {5, 0, 0, 0}, true},
      {"handshake ack", {2, 0, 0, 0}, false},
      {"unknown type", {6, 0, 0, 0}, false},
      {"three bytes", {3, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SessionPackage::CheckComplete(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.complete);
  }
  EXPECT_FALSE(SessionPackage::CheckComplete(nullptr, 4));
}

TEST(SessionPackage, TheServerReadsRequestsAndNotifies) {
  const Bytes payload = {1, 2, 3};
  // The id 70000 needs three bytes, so the fields behind it sit at other offsets than with a small
  // id.
  const auto request = SessionPackage::Request(payload, 0x0A0B, 0x0C0D, 70000);
  const auto r = SessionPackage::ParseClientMessage(request->data(), request->size());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->kind, SessionPackage::FLAG_REQUEST);
  EXPECT_EQ(r->msgId, 70000u);
  EXPECT_EQ(r->route, 0x0A0B);
  EXPECT_EQ(r->dst, 0x0C0D);
  EXPECT_EQ(Bytes(request->begin() + static_cast<long>(r->payloadOffset), request->end()), payload);
  const auto notify = SessionPackage::Notify(payload, 9, 8);
  const auto n = SessionPackage::ParseClientMessage(notify->data(), notify->size());
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->kind, SessionPackage::FLAG_NOTIFY);
  // Four header bytes, then flag, route and destination with 1 + 2 + 4 bytes, put the payload at
  // 11.
  EXPECT_EQ(n->payloadOffset, 11u);
  EXPECT_EQ(n->payloadLength, 3u);

  // The stated length is correct here, so it is the missing second route byte that makes the parse
  // fail.
  const Bytes truncated = {4, 0, 0, 3, 0, 5, 1};  // request without its route field
  EXPECT_FALSE(SessionPackage::ParseClientMessage(truncated.data(), truncated.size()).has_value());
  // Well formed, but a response is sent by the server, so it is not accepted as a client message.
  const Bytes response = {4, 0, 0, 2, 4, 5};
  EXPECT_FALSE(SessionPackage::ParseClientMessage(response.data(), response.size()).has_value());
}

TEST(HandshakeData, RecordsAreCompactJsonWithKeysInOrder) {
  HandshakeData d;
  d.sys.platform = "android";
  d.sys.libVersion = "1.0";
  d.sys.clientBuildNumber = "7";
  d.sys.clientVersion = "1.2.3";
  EXPECT_EQ(
      d.ToJson(),
      R"({"sys":{"platform":"android","libVersion":"1.0","clientBuildNumber":"7","clientVersion":"1.2.3"},"user":{}})");
  HandshakeResponseData r;
  r.code = 200;
  r.sys.heartbeat = 2.5;
  EXPECT_EQ(r.ToJson(), R"({"code":200,"sys":{"heartbeat":2.5}})");

  // The byte 0xFF cannot occur in UTF-8. ToJson writes the replacement character U+FFFD for it,
  // whose UTF-8 form is EF BF BD, so the value read back differs from the one written.
  d.sys.platform = std::string("bad\xFF", 4);
  const auto back = HandshakeData::FromJson(d.ToJson());
  ASSERT_TRUE(back.has_value()) << "text that is not UTF-8 is replaced, not refused";
  EXPECT_EQ(back->sys.platform, "bad\xEF\xBF\xBD");
}

TEST(HandshakeData, ResponsesParseOnlyWithTheRightShape) {
  // Missing keys leave zeros and unknown keys are ignored, but a key with the wrong type refuses
  // the whole text. The code must be a whole number within 32 signed bits, tested one beyond each
  // limit, while heartbeat takes whole numbers and fractions. Bad UTF-8 is refused on reading,
  // although writing replaces it.
  const struct {
    const char* text;
    bool ok;
    int32_t code;
    double heartbeat;
  } cases[] = {
      {R"({"code":200,"sys":{"heartbeat":3}})", true, 200, 3},
      {R"({"sys":{"heartbeat":0.5},"code":-1,"extra":[1]})", true, -1, 0.5},
      {R"({})", true, 0, 0},
      {R"({"code":"200"})", false, 0, 0},
      {R"({"code":2.5})", false, 0, 0},
      {R"({"code":2147483648})", false, 0, 0},
      {R"({"code":-2147483649})", false, 0, 0},
      {R"({"sys":[]})", false, 0, 0},
      {R"({"sys":{"heartbeat":"fast"}})", false, 0, 0},
      {R"([200])", false, 0, 0},
      {R"({"code":200)", false, 0, 0},
      {"{\"code\":200,\"s\xFF\":1}", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = HandshakeResponseData::FromJson(c.text);
    ASSERT_EQ(r.has_value(), c.ok);
    // The numbers in the refused cases are fillers, so there is nothing more to compare.
    if (!r) continue;
    EXPECT_EQ(r->code, c.code);
    EXPECT_EQ(r->sys.heartbeat, c.heartbeat);
  }
}

}  // namespace
