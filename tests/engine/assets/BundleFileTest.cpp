/*
 * Verifies the bundle container and the binary value encoding stored in it, mainly by damaging
 * valid data. A small sample bundle is written in memory, then cut, flipped or patched at known
 * offsets before being read back. Since checksums would catch nearly any edit first, helpers
 * recompute them after a patch so that a particular structural check has to refuse. The header
 * checksum covers the table checksum, so the table must be resealed before the header. The value
 * tests apply the same ideas to encoded counts, lengths and nesting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/assets/AssetSource.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/ByteIO.h"
#include "engine/assets/SerializedValue.h"

using namespace Engine;

namespace {

using Bytes = std::vector<uint8_t>;

EncodedAsset Raw(std::string name, std::string text) {
  return {std::move(name), AssetKind::Raw, Bytes(text.begin(), text.end()), {}};
}

// Two raw assets of different length and one serialized asset. The damage test relies on this
// order and on the 5-letter names for its offsets. Both dereferences assume success, as the input
// is fixed.
Bytes SampleBundle() {
  std::vector<EncodedAsset> assets = {Raw("a.txt", "alpha"), Raw("b.txt", "bravo bravo"),
                                      *AssetSource::FromJson("c.asset", R"({"$type":"Note","n":1})", nullptr)};
  return *BundleFile::Write("sample.bundle", assets);
}

// Writes little-endian in place without a bounds check, so the offset must leave room for four
// bytes.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Makes the header checksum right again after a deliberate header change, so the
// check under test is the one that refuses.
void ResealHeader(Bytes& b) { PutU32(b, 44, Crc32(std::span<const uint8_t>(b).first(44))); }
// Reads the table size from offset 28 and checksums that many bytes from offset 48. It may be used
// only while that size is still right; cases that falsify the size reseal just the header.
void ResealTable(Bytes& b) {
  const uint32_t size = static_cast<uint32_t>(b[28] | b[29] << 8 | b[30] << 16 | b[31] << 24);
  PutU32(b, 32, Crc32(std::span<const uint8_t>(b).subspan(48, size)));
  // The table checksum at offset 32 lies within the 44 bytes the header checksum covers, so it has
  // to be stored first.
  ResealHeader(b);
}

}  // namespace

TEST(BundleFileTest, RoundTripKeepsNamesKindsOrderAndBytes) {
  auto image = BundleFile::Read(SampleBundle());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bundleName, "sample.bundle");
  ASSERT_EQ(image->entries.size(), 3u);
  EXPECT_EQ(image->entries[0].name, "a.txt");
  EXPECT_EQ(image->entries[1].name, "b.txt");
  EXPECT_EQ(image->entries[2].kind, AssetKind::Serialized);
  const auto b = image->Payload(image->entries[1]);
  EXPECT_EQ(std::string(b.begin(), b.end()), "bravo bravo");
  EXPECT_EQ(image->IndexOf("b.txt"), 1);
  // Lookup is case-sensitive and answers -1 for an absent name.
  EXPECT_EQ(image->IndexOf("B.TXT"), -1);
}

TEST(BundleFileTest, EveryTruncationAndEveryFlippedByteIsRefused) {
  const Bytes good = SampleBundle();
  for (size_t n = 0; n < good.size(); ++n) {
    std::string error;
    EXPECT_EQ(BundleFile::Read(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), &error), nullptr)
        << "prefix of " << n << " bytes";
    EXPECT_FALSE(error.empty());
  }
  // Flipping 0x20 turns 'a' into 'A', a change that leaves a name perfectly plausible, so only a
  // checksum can notice it. The loop passes only if no byte of the file escapes the checks.
  for (size_t i = 0; i < good.size(); ++i) {
    Bytes bad = good;
    bad[i] ^= 0x20;
    EXPECT_EQ(BundleFile::Read(bad), nullptr) << "byte " << i << " flipped";
  }
  // One extra byte at the end must be refused too: the length has to match the header exactly.
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_EQ(BundleFile::Read(longer), nullptr);
}

// Damage that keeps the checksums right: the structural checks must catch it.
TEST(BundleFileTest, ResealedDamageIsRefusedByTheStructuralChecks) {
  const Bytes good = SampleBundle();
  // Offsets into the first table entry: the table starts at 48 with the bundle name.
  const size_t entry = 48 + 2 + std::string("sample.bundle").size();
  const size_t nameLen = std::string("a.txt").size();
  // An entry is a 2-byte name length, the name, 2 bytes starting with the kind, an 8-byte offset,
  // an 8-byte length and 4 more bytes. For "a.txt" that is 2 + 5 + 2 + 8 + 8 + 4 = 29.
  const size_t kindAt = entry + 2 + nameLen, offsetAt = kindAt + 2, lengthAt = offsetAt + 8;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* reason;
  };
  const size_t secondName = entry + 29 + 2;  // after the first entry's 29 bytes and the name length
  // Each reason is compared word for word, so a case fails if another check refuses first. With a
  // count of 2 the third entry is left over as trailing bytes. Setting byte 4 of the length adds
  // 2^32, far past the end. Writing 'a' over the first letter of "b.txt" repeats "a.txt". The
  // payload case is not resealed, because there the checksum itself is under test.
  const std::vector<Case> cases = {
      {"version 2",
       [](Bytes& b) {
         PutU16(b, 8, 2);
         ResealHeader(b);
       },
       "unsupported bundle version"},
      {"flags set",
       [](Bytes& b) {
         PutU32(b, 12, 1);
         ResealHeader(b);
       },
       "unsupported header layout"},
      {"file size",
       [](Bytes& b) {
         PutU32(b, 16, static_cast<uint32_t>(b.size() + 1));
         ResealHeader(b);
       },
       "file length does not match the header (truncated?)"},
      {"table past end",
       [](Bytes& b) {
         PutU32(b, 28, 0x7fffffff);
         ResealHeader(b);
       },
       "table runs past the end of the file"},
      {"huge count",
       [](Bytes& b) {
         PutU32(b, 24, 0xffffffff);
         ResealHeader(b);
       },
       "asset count does not fit the table"},
      {"count short",
       [](Bytes& b) {
         PutU32(b, 24, 2);
         ResealHeader(b);
       },
       "table has trailing bytes"},
      {"unknown kind",
       [=](Bytes& b) {
         b[kindAt] = 9;
         ResealTable(b);
       },
       "unknown asset kind"},
      {"offset in table",
       [=](Bytes& b) {
         b[offsetAt] = 0;
         b[offsetAt + 1] = 0;
         ResealTable(b);
       },
       "payload outside the file"},
      {"length past end",
       [=](Bytes& b) {
         b[lengthAt + 4] = 1;
         ResealTable(b);
       },
       "payload outside the file"},
      {"NUL in a name",
       [=](Bytes& b) {
         b[entry + 2] = 0;
         ResealTable(b);
       },
       "bad asset name"},
      {"repeated name",
       [=](Bytes& b) {
         b[secondName] = 'a';
         ResealTable(b);
       },
       "repeated asset name"},
      {"payload changed", [](Bytes& b) { b.back() ^= 1; }, "payload checksum mismatch"},
  };

  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so damage does not add up.
    Bytes bad = good;
    c.damage(bad);
    std::string error;
    EXPECT_EQ(BundleFile::Read(bad, &error), nullptr) << c.what;
    EXPECT_EQ(error, c.reason) << c.what;
  }
}

TEST(BundleFileTest, WriterRefusesNamesTheReaderWouldRefuse) {
  struct Case {
    std::string bundle;
    std::vector<EncodedAsset> assets;
  };
  // The last name is built with an explicit length of 3; without it the string would end at the
  // NUL and become a valid "a".
  const std::vector<Case> cases = {
      {"", {Raw("a", "x")}},
      {"b", {Raw("", "x")}},
      {"b", {Raw("a", "x"), Raw("a", "y")}},
      {"b", {Raw(std::string(1025, 'n'), "x")}},
      {"b", {Raw(std::string("a\0b", 3), "x")}},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(BundleFile::Write(c.bundle, c.assets, &error).has_value()) << c.bundle;
    EXPECT_FALSE(error.empty());
  }
  // A bundle without assets is allowed; it is the empty name that is refused.
  EXPECT_TRUE(BundleFile::Write("empty.bundle", {}).has_value());
}

TEST(BundleFileTest, Crc32MatchesTheStandardCheckValue) {
  const std::string check = "123456789";
  // 0xCBF43926 is the published CRC-32 result for these nine digits.
  EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  // Split input gives the same checksum as whole input.
  const std::string text(1000, 'q');
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  // The second argument carries the checksum of the earlier part, so data can be fed in pieces, in
  // order: first 300 bytes, then 700.
  EXPECT_EQ(Crc32({p + 300, 700}, Crc32({p, 300})), Crc32({p, 1000}));
}

TEST(SerializedValueTest, BinaryFormRoundTripsEveryKind) {
  using V = SerializedValue;
  // The values are picked to expose lossy encodings: the 64-bit limits do not survive a detour
  // through double, and -2.5e-300 would become zero in a 32-bit float.
  const V value = V::MakeObject({
      {"null", V()},
      {"flags", V::MakeArray({V::Bool(true), V::Bool(false)})},
      {"ints", V::MakeArray({V::Int(0), V::Int(-1), V::Int(INT64_MIN), V::Int(INT64_MAX)})},
      {"float", V::Float(-2.5e-300)},
      {"text", V::String("中文 text")},
      {"ref", V::Asset("other.bundle", "assets/x.ppm")},
      {"node", V::SceneObject("Child/Grand", "Text")},
      {"nested", V::MakeObject({{"empty", V::MakeArray()}})},
  });
  std::vector<uint8_t> bytes;
  value.Encode(bytes);
  const auto back = SerializedValue::Decode(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, value);
  EXPECT_EQ((*back)["ints"].items()[2].AsInt(), INT64_MIN);
  EXPECT_EQ((*back)["ref"].assetRef()->bundle, "other.bundle");
  EXPECT_EQ((*back)["node"].objectRef()->component, "Text");
  // Trailing bytes and every truncation are refused.
  bytes.push_back(0);
  EXPECT_FALSE(SerializedValue::Decode(bytes).has_value());
  bytes.pop_back();
  // The full length is left out of the loop because it is the valid encoding; the extra byte has
  // to be removed again first.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(SerializedValue::Decode(std::span<const uint8_t>(bytes).first(n)).has_value()) << n;
  }
}

TEST(SerializedValueTest, HostileCountsAndDepthAreRefusedWithoutAllocating) {
  using Bytes = std::vector<uint8_t>;
  // The first byte is the tag, then comes a count or value in 7-bit groups, lowest first. Eight
  // 0x80 bytes add nothing and 0x40 << 56 gives 2^62 elements with no data behind them. Nine
  // groups fill 63 bits, so a tenth byte of 0x7f overflows 64. A count must be held against the
  // bytes left before memory is reserved for it.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"array of 2^62", {6, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40}},
      {"object of 5 in 4 bytes", {7, 5, 0, 0, 0, 0}},
      {"string longer than the data", {5, 0x7f, 'a'}},
      {"overlong varint", {3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
      {"unknown tag", {42}},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(SerializedValue::Decode(bytes).has_value()) << what;
  // Arrays of one element nested to the limit read; one more level does not.
  auto nested = [](int levels) {
    Bytes b;
    for (int i = 0; i < levels; ++i) b.insert(b.end(), {6, 1});
    b.push_back(0);
    return b;
  };
  EXPECT_TRUE(SerializedValue::Decode(nested(SerializedValue::kMaxDepth)).has_value());
  EXPECT_FALSE(SerializedValue::Decode(nested(SerializedValue::kMaxDepth + 1)).has_value());
}
