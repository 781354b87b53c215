/*
 * Checks the archive format from both ends: archives built by hand go through Load, and what the
 * writer makes is taken apart again. An archive is a plain header, then a body scrambled with a
 * repeating 100-byte key; beneath the key lies a run of raw or LZ4 chunks, which decode to two
 * lengths, the entry table and the entry data. The tests climb through those layers and end with
 * Merge, which puts a patch over a full archive and replaces a file on disk. Load and the key
 * functions change the bytes they are given, so tests that need their input again work on copies.
 */
#include "storage/DataYfs.h"
#include "engine/files/AtomicFile.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>

#include "LogCapture.h"
#include "TempDir.h"
#include "YfsFixtures.h"
#include "storage/YfsChunkCodec.h"
#include "storage/YfsPacker.h"

using namespace YfsFixtures;
using Engine::LogType;

namespace {

// Takes its bytes by value because Load unscrambles them in place. The copy is gone when this
// returns, so the archive has to hold its own data.
std::unique_ptr<DataYfs> LoadCopy(Bytes bytes) { return DataYfs::Load(bytes); }

std::string Str(const std::optional<Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<none>"; }

// A file that cannot be read fails the test but still yields empty bytes, so the caller goes on
// and its comparison fails as well.
Bytes ReadAll(const std::string& path) {
  std::string error;
  auto b = QuonCore::Resource::YfsPacker::ReadFile(path, error);
  EXPECT_TRUE(b) << error;
  return b ? *b : Bytes();
}

// Keeps the order of the table, which the merge tests compare.
std::vector<std::string> Names(const DataYfs& a) {
  std::vector<std::string> out;
  for (const auto& e : a.fileInfos().entries) out.push_back(e.name);
  return out;
}

}  // namespace

// --- header ----------------------------------------------------------------------

TEST(DataYfs, HeaderRecognition) {
  // With no extra text the fixed fields fill bytes 0 to 19, and the two terminator bytes are 20
  // and 21.
  auto withTerminator = [](uint8_t a, uint8_t b) {
    Bytes h = Header(2, 1, "");
    h[20] = a;
    h[21] = b;
    return h;
  };
  // The expected offset is 22 plus the length of the extra text, so the 11 characters of "d
  // version:2" give 33. Byte 19 is the top byte of the little-endian extra length: 0x80 there
  // makes it negative and 0x7f makes it about two billion. A terminator is refused when both of
  // its bytes are set; one zero byte is enough to accept it.
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t offset;  // 0: not an archive
  } cases[] = {
      {"empty extra: 22 bytes", Header(2, 1, ""), 22},
      {"extra text", Header(2, 1, "d version:2"), 33},
      {"type 2", Header(1, 2, ""), 22},
      {"version 0", Header(0, 1, ""), 0},
      {"version negative", Header(-1, 1, ""), 0},
      {"type 3", Header(2, 3, ""), 0},
      {"type 0", Header(2, 0, ""), 0},
      {"both terminator bytes set", withTerminator(1, 1), 0},
      {"one terminator byte set", withTerminator(0, 9), 22},
      {"the other terminator byte set", withTerminator(9, 0), 22},
      {"terminator past the end", [] { Bytes h = Header(2, 1, "abc"); h.pop_back(); return h; }(), 0},
      {"negative extra length", [] { Bytes h = Header(2, 1, ""); h[19] = 0x80; return h; }(), 0},
      {"huge extra length", [] { Bytes h = Header(2, 1, ""); h[19] = 0x7f; return h; }(), 0},
      {"shorter than the fixed fields", Bytes(19, 0), 0},
  };
  // The offset, the format check and the filled optional must give the same verdict, since callers
  // may rely on any one of them.
  for (const Case& c : cases) {
    std::optional<DataYfs::Header> header;
    EXPECT_EQ(DataYfs::GetHeader(c.bytes, header), c.offset) << c.what;
    EXPECT_EQ(DataYfs::IsV2Format(c.bytes), c.offset != 0) << c.what;
    EXPECT_EQ(header.has_value(), c.offset != 0) << c.what;
    // The capture begins after the header checks, so what it holds comes from Load alone.
    QuonTest::LogCapture log;
    EXPECT_EQ(LoadCopy(c.bytes), nullptr) << c.what;  // a header alone never loads
    if (c.offset == 0) {
      EXPECT_TRUE(log.Messages().empty()) << c.what << ": not an archive, so no message";
    }
  }
}

TEST(DataYfs, WriteHeaderMatchesTheLayout) {
  Bytes out;
  // The eight bytes of the time are all different, so a swapped or reversed byte shows up in the
  // comparison. WriteHeader appends, which is why the buffer is cleared before the next header.
  DataYfs::WriteHeader(out, DataYfs::Header{2, 1, 0x0102030405060708, ""});
  ASSERT_EQ(out.size(), 22u);
  EXPECT_EQ(out, Cat({{2, 0, 0, 0, 1, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}, {0, 0, 0, 0}, {0, 0}}));
  out.clear();
  DataYfs::WriteHeader(out, DataYfs::Header{5, 2, -1, "d version:2"});
  // The second header is read back to show that a negative time and extra text survive the round
  // trip.
  std::optional<DataYfs::Header> back;
  EXPECT_EQ(DataYfs::GetHeader(out, back), 33);
  EXPECT_EQ(back->version, 5);
  EXPECT_EQ(back->type, 2);
  EXPECT_EQ(back->time, -1);
  EXPECT_EQ(back->extra, "d version:2");
}

// --- scrambling ------------------------------------------------------------------

TEST(DataYfs, XorWithKeyStartsTheKeyAtTheIndex) {
  const Bytes plain = B(Text(333));
  Bytes data = plain;
  DataYfs::XorWithKey(DataYfs::key(), data, 7, 250);
  const auto key = DataYfs::key();
  for (size_t i = 0; i < data.size(); ++i) {
    // The key starts over at the region, not at the start of the buffer: byte 7 uses key[0], byte
    // 107 uses key[0] again, and the last byte, 256, uses key[49].
    const bool inside = i >= 7 && i < 257;
    ASSERT_EQ(data[i], inside ? plain[i] ^ key[(i - 7) % 100] : plain[i]) << i;
  }
  // Out-of-range regions change nothing.
  struct Range {
    // A region that does not fit is left alone as a whole, not clipped: 300 + 34 is 334, one past
    // the 333 bytes. Zero and negative lengths count as nothing to do.
    int64_t index, length;
  } ranges[] = {{-1, 5}, {333, 1}, {0, 0}, {0, -3}, {300, 34}, {0, 334}};
  for (const Range& r : ranges) {
    Bytes d = plain;
    DataYfs::XorWithKey(DataYfs::key(), d, r.index, r.length);
    EXPECT_EQ(d, plain) << r.index << "+" << r.length;
  }
  Bytes d = plain;
  // An empty key has no byte to repeat, so the data stays as it is.
  DataYfs::XorWithKey({}, d, 0, 10);
  EXPECT_EQ(d, plain);
}

TEST(DataYfs, ChainedWalkMatchesItsDefinitionAndInverts) {
  EXPECT_EQ(DataYfs::key().size(), 100u);
  // Lengths around the pooled sizes, and one above them.
  for (int64_t n : {2, 3, 14, 64, 65, 1000, 16384, 20011}) {
    const Bytes plain = B(Noise(static_cast<size_t>(n), static_cast<uint32_t>(n)));
    // The padding puts the region at index 2 and shows a write on either side of it.
    const Bytes pad = B("<>");
    Bytes data = Cat({pad, plain, pad});
    DataYfs::XorEncrypt(data, 2, n);
    // RefEncrypt works out the expected bytes separately, so a mistake made alike in both
    // directions cannot hide behind a successful round trip.
    EXPECT_EQ(Bytes(data.begin() + 2, data.end() - 2), RefEncrypt(plain)) << n;
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 2), pad);
    EXPECT_EQ(Bytes(data.end() - 2, data.end()), pad);
    DataYfs::XorDecrypt(data, 2, n);
    EXPECT_EQ(data, Cat({pad, plain, pad})) << n;
  }
  // A single byte cannot survive the walk, so it is left alone.
  Bytes one{0x5a};
  DataYfs::XorEncrypt(one, 0, 1);
  EXPECT_EQ(one, Bytes{0x5a});
}

// --- reading ---------------------------------------------------------------------

TEST(DataYfs, ReadsAHandMadeArchive) {
  // The first chunk ends after 5 bytes, in the middle of the second 4-byte length, so fields must
  // be read from the joined body and not chunk by chunk.
  const Bytes body = BodyOf({{"main.lua", "print('hi')"}, {"empty.lua", ""}, {"proto/login.pb", "\x01\x02"}});
  // The body split over several raw chunks, with an empty chunk between them.
  const Bytes packed = Cat({RawChunk(Bytes(body.begin(), body.begin() + 5)), RawChunk({}),
                            RawChunk(Bytes(body.begin() + 5, body.end()))});
  auto archive = LoadCopy(FileFromPacked(packed, Header(3, 2, "")));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->header().version, 3);
  // Counts the decoded body with its two lengths and its table, not just the entry data.
  EXPECT_EQ(archive->totalLength(), static_cast<int32_t>(body.size()));
  EXPECT_EQ(Names(*archive), (std::vector<std::string>{"main.lua", "empty.lua", "proto/login.pb"}));
  EXPECT_EQ(Str(archive->Get("main.lua")), "print('hi')");
  EXPECT_EQ(Str(archive->Get("proto/login.pb")), "\x01\x02");
  const auto empty = archive->Get("empty.lua");
  ASSERT_TRUE(empty.has_value());  // an empty entry is bytes, not none
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(archive->Get("missing.lua").has_value());
  EXPECT_FALSE(archive->Get("").has_value());

  // Each Get is a fresh copy.
  auto first = archive->Get("main.lua");
  (*first)[0] = 'X';
  EXPECT_EQ(Str(archive->Get("main.lua")), "print('hi')");

  // A disposed archive can still be asked: it answers that it has no such entry instead of
  // failing.
  archive->Dispose();
  EXPECT_FALSE(archive->Get("main.lua").has_value());
  EXPECT_TRUE(archive->fileInfos().entries.empty());
}

TEST(DataYfs, ReadsLZ4ChunksAndAcceptsTrailingBodyBytes) {
  const std::string script = Text(5000);
  Bytes body = BodyOf({{"a.lua", script}});
  // Added before compression, so the decoded body is 10 bytes longer than the total length it
  // states. The opposite case, a total length past the body, is an error.
  body.insert(body.end(), 10, 0xEE);  // more than totalLength is fine
  // LZ4_compressBound gives the worst-case size, so compression cannot run out of room. Just the
  // first n bytes of the block go into the chunk.
  Bytes block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(body.size()))));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(body.data()), reinterpret_cast<char*>(block.data()),
                                     static_cast<int>(body.size()), static_cast<int>(block.size()));
  ASSERT_GT(n, 0);
  for (uint64_t flags : {1, 3}) {  // bit 1 (high compression) is informative
    Bytes packed;
    // A compressed chunk is its flags, the uncompressed length, the compressed length and the
    // payload; a raw chunk has a single length.
    PutVarint(packed, flags);
    PutVarint(packed, body.size());
    PutVarint(packed, static_cast<uint64_t>(n));
    packed.insert(packed.end(), block.begin(), block.begin() + n);
    auto archive = LoadCopy(FileFromPacked(packed));
    ASSERT_NE(archive, nullptr) << flags;
    EXPECT_EQ(Str(archive->Get("a.lua")), script);
  }
}

TEST(DataYfs, LoadUnscramblesTheGivenBytesInPlace) {
  // More than 3 MiB of body with chunks of at most 1048576 bytes, so the key has to run on across
  // chunk boundaries.
  Bytes file = Written({{"a.lua", Text(3 * 1048576)}, {"b.lua", "abc"}});
  Bytes plain = file;
  // The written header takes 33 bytes, and the key starts right behind it. Removing it by hand
  // gives the bytes that Load should leave.
  DataYfs::XorWithKey(DataYfs::key(), plain, 33, static_cast<int64_t>(plain.size()) - 33);
  ASSERT_NE(DataYfs::Load(file), nullptr);
  EXPECT_TRUE(file == plain) << "the header kept, the whole body without its key";
  EXPECT_EQ(DataYfs::Load(std::span<uint8_t>()), nullptr);
}

TEST(DataYfs, DamagedArchivesFailWithTheirReason) {
  // One well-formed entry that the cases below bend in one place at a time. An entry takes 14
  // bytes plus its name, so this one is 19 bytes long.
  const Bytes table = TableEntry("a.lua", 0, 3);
  // Where the entry data starts: two 4-byte lengths and the 19-byte table make 27. With three data
  // bytes the right total is 30, so ds + 4 claims one byte too many.
  const int64_t ds = static_cast<int64_t>(table.size()) + 8;
  const Bytes good = BodyOf({{"a.lua", "abc"}, {"b.lua", "defg"}});
  // Writes the numbers as given, without checking them against the payload, so that a chunk can
  // contradict itself. {1, 4, 5} is a compressed chunk that claims 4 bytes unpacked and 5 packed.
  auto chunk = [](std::initializer_list<uint64_t> varints, const Bytes& payload = {}) {
    Bytes out;
    for (uint64_t v : varints) PutVarint(out, v);
    return Cat({out, payload});
  };
  // Damage is caught layer by layer: chunks, then the two lengths, then the table. Lengths of -1
  // and -20 are in order with each other and with the 11-byte body, so they get as far as
  // GetFileInfo, where -20 - 8 gives the length -28.
  struct Case {
    const char* what;
    Bytes file;
    // May be just a part of the logged text. In the short LZ4 block the first byte, 0xa0,
    // announces 10 literals and the digits supply them, so it decodes to 10 bytes where 20 were
    // claimed. A 64-bit varint needs at most 10 bytes, so 11 bytes with the continuation bit set
    // are too many.
    std::string message;
  } cases[] = {
      {"body cut short", [&] { Bytes f = FileFromBody(good); f.pop_back(); return f; }(),
       "DataYfs chunk error: stream ends inside a chunk"},
      {"cut inside a varint", FileFromPacked({0x00, 0x80}), "DataYfs chunk error: stream ends inside a chunk"},
      {"header only", Header(), "DataYfs data error: body of 0 bytes has no lengths"},
      {"body of 7 bytes", FileFromBody(Bytes(7, 0)), "DataYfs data error: body of 7 bytes has no lengths"},
      {"totalLength past the body", FileFromBody(Body(ds + 4, ds, table, B("abc"))),
       "DataYfs data error: TotalLength " + std::to_string(ds + 4) + " ActualLength " + std::to_string(ds + 3)},
      {"dataStart past totalLength", FileFromBody(Body(ds + 3, ds + 4, table, B("abcd"))),
       "DataYfs data error: DataStart " + std::to_string(ds + 4) + " TotalLength " + std::to_string(ds + 3)},
      {"empty table", FileFromBody(Body(11, 8, {}, B("abc"))),
       "DataYfs.GetFileInfo argument error: data 11 start 8 length 0"},
      {"negative lengths", FileFromBody(Body(-1, -20, {}, B("abc"))),
       "DataYfs.GetFileInfo argument error: data 11 start 8 length -28"},
      {"negative entry start", FileFromBody(Body(ds + 3, ds, TableEntry("a.lua", -1, 3), B("abc"))),
       "DataYfs fileinfo data error: start -1 length 3"},
      {"negative entry length", FileFromBody(Body(ds + 3, ds, TableEntry("a.lua", 0, -7), B("abc"))),
       "DataYfs fileinfo data error: start 0 length -7"},
      {"repeated name", FileFromBody(Body(2 * ds - 5, 2 * ds - 8, Cat({table, table}), B("abc"))),
       "DataYfs fileinfo data error: repeated name a.lua"},
      {"entry cut by the table end", FileFromBody(Body(ds + 2, ds - 1, Bytes(table.begin(), table.end() - 1), B("abc"))),
       "runs past the table end"},
      {"compressed longer than uncompressed", FileFromPacked(chunk({1, 4, 5}, Bytes(5, 0))),
       "DataYfs chunk error: compressed length 5 exceeds uncompressed length 4"},
      {"reserved flag bit on a compressed chunk", FileFromPacked(chunk({5, 4, 4}, Bytes(4, 0))),
       "DataYfs chunk error: flags 5 not supported"},
      {"reserved flag bit on a raw chunk", FileFromPacked(chunk({4, 4}, Bytes(4, 0))),
       "DataYfs chunk error: flags 4 not supported"},
      {"LZ4 block of noise", FileFromPacked(chunk({1, 100, 20}, B(Noise(20)))), "DataYfs chunk error: LZ4 block at offset 0"},
      {"LZ4 block decoding short", FileFromPacked(chunk({1, 20, 11}, B("\xa0" "0123456789"))),
       "does not decode to 20 bytes"},
      {"hostile uncompressed length", FileFromPacked(chunk({1, 0x7fffffff, 10}, Bytes(10, 0))),
       "DataYfs chunk error: chunk at offset 0 stands for 2147483647 bytes, more than a block of 1048576"},
      {"more than LZ4 can stand for", FileFromPacked(chunk({1, 1048576, 10}, Bytes(10, 0))),
       "DataYfs chunk error: chunk at offset 0 claims 1048576 bytes, more than its payload can hold"},
      {"hostile raw length", FileFromPacked(chunk({0, 0xffffffffffull}, Bytes(10, 0))),
       "DataYfs chunk error: chunk at offset 0 stands for 1099511627775 bytes, more than a block of 1048576"},
      {"raw length past the end", FileFromPacked(chunk({0, 11}, Bytes(10, 0))),
       "DataYfs chunk error: stream ends inside a chunk"},
      {"varint over 64 bits", FileFromPacked(Bytes(11, 0x80)), "DataYfs chunk error: varint too long"},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so a message from an earlier case cannot satisfy this one.
    QuonTest::LogCapture log;
    EXPECT_EQ(LoadCopy(c.file), nullptr) << c.what;
    EXPECT_TRUE(log.Contains(LogType::Error, c.message)) << c.what << ": expected \"" << c.message << "\", got \""
                                                         << (log.Messages().empty() ? "" : log.Messages()[0].text)
                                                         << "\"";
  }
  // The untouched body loads, so each case above fails for its own reason.
  EXPECT_NE(LoadCopy(FileFromBody(good)), nullptr);
}

TEST(DataYfs, GetFileInfoChecksItsRegion) {
  Bytes body = BodyOf({{"a.lua", "abc"}});
  struct Case {
    // Start and length must name a non-empty region inside the 30 bytes: {30, 1} begins at the
    // end, and {8, 23} ends at 31.
    int64_t start, length;
    std::string size;
  } cases[] = {{-1, 5, "30"}, {8, 0, "30"}, {30, 1, "30"}, {8, 23, "30"}};
  for (const Case& c : cases) {
    // The ranges and the expected messages are written for 30 bytes, so a change in the fixtures
    // has to stop the test here.
    ASSERT_EQ(body.size(), 30u);
    try {
      DataYfs::GetFileInfo(body, c.start, c.length);
      // Reached when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.start << "+" << c.length;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "DataYfs.GetFileInfo argument error: data " + c.size + " start " +
                                           std::to_string(c.start) + " length " + std::to_string(c.length));
    }
  }
  EXPECT_THROW(DataYfs::GetFileInfo(std::span<uint8_t>(), 8, 5), std::invalid_argument);
  // The region that fits: the table lies between the 8 bytes of lengths and the 3 data bytes, and
  // 30 - 8 - 3 is 19.
  const auto table = DataYfs::GetFileInfo(body, 8, 19);
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.Find("a.lua")->length, 3);
}

TEST(DataYfs, AnEntryPastTheBodyIsAnErrorNotBytes) {
  // Claims data bytes 2 to 6 where there are three. Load accepts this, since it does not hold
  // entries against the data, and the error comes when the entry is read.
  const Bytes table = TableEntry("far.lua", 2, 5);
  const int64_t ds = static_cast<int64_t>(table.size()) + 8;
  auto archive = LoadCopy(FileFromBody(Body(ds + 3, ds, table, B("abc"))));
  ASSERT_NE(archive, nullptr);
  EXPECT_THROW(archive->Get("far.lua"), std::out_of_range);
}

// --- writing ---------------------------------------------------------------------

TEST(DataYfs, WriterOutputFollowsTheLayout) {
  // The entries are out of alphabetical order and carry made-up checksums, so sorting them or
  // computing the checksum from the bytes would show in the table.
  const Bytes file = Written({{"b.lua", "bee", 0, 0xdeadbeef}, {"a.lua", "", 0, 1}});
  std::optional<DataYfs::Header> header;
  const int32_t at = DataYfs::GetHeader(file, header);
  ASSERT_EQ(at, 33);
  // Undo the key by hand; the chunk layer has its own checks against the format.
  Bytes packed(file.begin() + at, file.end());
  for (size_t i = 0; i < packed.size(); ++i) packed[i] ^= DataYfs::key()[i % 100];
  // The second entry is empty and starts at 3, where the first one ends.
  const Bytes plainTable = Cat({TableEntry("b.lua", 0, 3, 0, 0xdeadbeef), TableEntry("a.lua", 3, 0, 0, 1)});
  const int64_t ds = static_cast<int64_t>(plainTable.size()) + 8;
  // Two entries of 19 bytes and the lengths put the data at 46; with "bee" the total is 49.
  const Bytes body = Body(ds + 3, ds, plainTable, B("bee"));
  EXPECT_EQ(QuonCore::Resource::YfsChunkCodec::Decode(packed), body);
}

TEST(DataYfs, AddFileRefusesWhatItCannotStore) {
  Bytes table, data;
  const Bytes bytes = B("0123456789");
  // A name of 255 bytes is the longest accepted. The offset 2 and length 3 pick "234" out of the
  // source, which shows that just the region is stored.
  DataYfs::AddFile(table, data, std::string(255, 'n'), 0, bytes, 2, 3);
  EXPECT_EQ(data, B("234"));
  // Kept to show that a refused file adds nothing to either buffer; a table entry without its data
  // would shift what follows.
  const Bytes tableBefore = table, dataBefore = data;
  EXPECT_THROW(DataYfs::AddFile(table, data, std::string(256, 'n'), 0, bytes, 0, 1), std::length_error);
  // 8 + 3 is 11, one past the 10 source bytes.
  EXPECT_THROW(DataYfs::AddFile(table, data, "x", 0, bytes, 8, 3), std::out_of_range);
  EXPECT_THROW(DataYfs::AddFile(table, data, "x", 0, bytes, -1, 1), std::out_of_range);
  EXPECT_EQ(table, tableBefore);
  EXPECT_EQ(data, dataBefore);
  // An archive without entries cannot be built, since its empty table would be refused on loading.
  EXPECT_THROW(DataYfs::BuildArchive({2, 1, 0, ""}, {}, {}), std::invalid_argument);
}

TEST(DataYfs, Crc32IsTheZipChecksum) {
  // The usual check value of CRC-32 for the digits 1 to 9, which tells it from variants with
  // another polynomial or bit order.
  EXPECT_EQ(DataYfs::Crc32(B("123456789")), 0xCBF43926u);
  EXPECT_EQ(DataYfs::Crc32({}), 0u);
}

// --- merging ---------------------------------------------------------------------

struct DataYfsMerge : ::testing::Test {
  QuonTest::TempDir dir;
  std::string target = dir / "Script/data.yfs";

  // Merge does not create the folder of its target; without it the write fails.
  void SetUp() override { std::filesystem::create_directories(dir / "Script"); }

  // Builds both archives anew on each call, because Merge takes pointers to bytes it may change. A
  // null pointer stands for missing data and is tested separately.
  int Merge(const std::vector<Entry>& full, const std::vector<Entry>& patch) {
    Bytes f = Written(full), p = Written(patch);
    return DataYfs::Merge(target, &f, &p);
  }
  // Loads the file on disk, so a test sees what a later start would read.
  std::unique_ptr<DataYfs> Result() { return LoadCopy(ReadAll(target)); }
};

TEST_F(DataYfsMerge, ReplacesDeletesAndAddsInTableOrder) {
  const std::vector<Entry> full = {
      {"a.lua", "A", 0, 11}, {"b.lua", "B", 0, 12}, {"c.lua", "C", 0, 13}, {"d.lua", "D", 0, 14}};
  // An entry with flag 1 deletes its name from the full archive. "gone.lua" is not in there, and
  // deleting it must be neither an error nor a new entry.
  const std::vector<Entry> patch = {{"e.lua", "E-new", 0, 25}, {"c.lua", "", 1, 0}, {"b.lua", "B-new", 0, 22},
                                    {"gone.lua", "", 1, 0}};
  ASSERT_EQ(Merge(full, patch), DataYfs::MERGE_OK);
  auto merged = Result();
  ASSERT_NE(merged, nullptr);
  // Kept entries first in their order, then the patch's live entries in theirs.
  EXPECT_EQ(Names(*merged), (std::vector<std::string>{"a.lua", "d.lua", "e.lua", "b.lua"}));
  struct Want {
    const char* name;
    const char* bytes;
    uint32_t crc;
  } wants[] = {{"a.lua", "A", 11}, {"d.lua", "D", 14}, {"e.lua", "E-new", 25}, {"b.lua", "B-new", 22}};
  // The starts run 0, 1, 2 and 7: "A" and "D" take one byte each, and "E-new" takes five.
  int32_t expectStart = 0;
  for (const Want& w : wants) {
    const auto* info = merged->fileInfos().Find(w.name);
    ASSERT_NE(info, nullptr) << w.name;
    EXPECT_EQ(Str(merged->Get(w.name)), w.bytes);
    // The checksum travels with its entry and is not computed again; 11 is not the CRC-32 of "A".
    EXPECT_EQ(info->crc, w.crc) << w.name;
    EXPECT_EQ(info->flag, 0) << w.name;
    EXPECT_EQ(info->start, expectStart) << w.name << ": entries lie in table order without gaps";
    expectStart += info->length;
  }
  EXPECT_FALSE(merged->Get("c.lua").has_value());
  // The merged archive gets a header of its own, with a new time.
  EXPECT_EQ(merged->header().version, 2);
  EXPECT_EQ(merged->header().type, 1);
  EXPECT_EQ(merged->header().extra, "d version:2");
  // Ticks since year 1: 2020-01-01 is 637134336000000000, 2100-01-01 is 662380416000000000.
  EXPECT_GT(merged->header().time, 637134336000000000LL);
  EXPECT_LT(merged->header().time, 662380416000000000LL);
}

// A patch that holds just deletions is still an archive with entries, so it loads. The empty
// "c.lua" stays, because the flag marks a deletion and not a length of zero.
TEST_F(DataYfsMerge, APatchOfOneDeletionKeepsEverythingElse) {
  const std::vector<Entry> full = {{"a.lua", Text(3000), 0, 0xA}, {"b.lua", "bee", 0, 0xB}, {"c.lua", "", 0, 0xC}};
  ASSERT_EQ(Merge(full, {{"b.lua", "", 1, 0}}), DataYfs::MERGE_OK);
  auto merged = Result();
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(Names(*merged), (std::vector<std::string>{"a.lua", "c.lua"}));
  EXPECT_EQ(Str(merged->Get("a.lua")), Text(3000));
  EXPECT_EQ(merged->fileInfos().Find("a.lua")->crc, 0xAu);
  EXPECT_EQ(merged->fileInfos().Find("c.lua")->crc, 0xCu);
}

TEST_F(DataYfsMerge, FailuresLeaveTheInstalledArchiveAlone) {
  // Plain text and not an archive, so a partial write or a replaced file cannot look like the
  // original.
  QuonTest::WriteFile(target, "installed");
  Bytes good = Written({{"a.lua", "A"}});
  Bytes damaged = good;
  // The missing byte leaves the last chunk short, which makes Load fail.
  damaged.resize(damaged.size() - 1);
  struct Case {
    const char* what;
    // Each case makes its own copies of the archives, since an earlier Merge may have unscrambled
    // the bytes it got.
    std::function<int()> run;
    int32_t result;
  } cases[] = {
      {"missing full", [&] { Bytes p = good; return DataYfs::Merge(target, nullptr, &p); }, DataYfs::MERGE_NO_DATA},
      {"missing patch", [&] { Bytes f = good; return DataYfs::Merge(target, &f, nullptr); }, DataYfs::MERGE_NO_DATA},
      {"damaged full", [&] { Bytes f = damaged, p = good; return DataYfs::Merge(target, &f, &p); },
       DataYfs::MERGE_BAD_ARCHIVE},
      {"damaged patch", [&] { Bytes f = good, p = damaged; return DataYfs::Merge(target, &f, &p); },
       DataYfs::MERGE_BAD_ARCHIVE},
      {"not an archive", [&] { Bytes f = B("plain text"), p = good; return DataYfs::Merge(target, &f, &p); },
       DataYfs::MERGE_BAD_ARCHIVE},
      // An archive without entries cannot be loaded again, so it is not written.
      {"every entry deleted", [&] { return Merge({{"a.lua", "A"}}, {{"a.lua", "", 1}}); }, DataYfs::MERGE_WRITE_FAILED},
      {"full entry past its body",
       [&] {
         // This archive loads, and its entry throws when read; Merge has to turn that into its
         // result code and not let the exception out.
         const Bytes table = TableEntry("far.lua", 2, 5);
         const int64_t ds = static_cast<int64_t>(table.size()) + 8;
         Bytes f = FileFromBody(Body(ds + 3, ds, table, B("abc"))), p = Written({{"b.lua", "B"}});
         return DataYfs::Merge(target, &f, &p);
       },
       DataYfs::MERGE_BAD_ARCHIVE},
      {"target folder missing",
       [&] {
         // Both archives are good here, so the write is the step that fails.
         Bytes f = good, p = good;
         return DataYfs::Merge(dir / "no/such/data.yfs", &f, &p);
       },
       DataYfs::MERGE_WRITE_FAILED},
  };
  for (const Case& c : cases) {
    QuonTest::LogCapture log;
    EXPECT_EQ(c.run(), c.result) << c.what;
    EXPECT_EQ(Str(ReadAll(target)), "installed") << c.what;
  }
  // Counts what the folder holds after all the cases: the target alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Script"), std::filesystem::directory_iterator()), 1) << "no temporary left behind";
}

// The merged file is written to a temporary and renamed, so a merge that dies while
// writing, or whose write fails, keeps the installed archive as it was.
TEST_F(DataYfsMerge, AnInterruptedMergeKeepsTheOldArchive) {
  const Bytes installed = Written({{"a.lua", "old"}});
  std::string error;
  ASSERT_TRUE(Engine::WriteFileReplacing(target, installed, error)) << error;
  // Runs the same merge twice, once to be killed by the signal and once to get an error back from
  // the write.
  for (bool killed : {true, false}) {
    // The file size limit and the signal setting apply to a whole process, so they are confined to
    // a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Files may not grow past 4 KiB: the write dies (SIGXFSZ) or fails (EFBIG).
      if (!killed) std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      // Noise hardly compresses, so the 256 KiB stay far above the limit of 4096 bytes and the
      // write is sure to hit it.
      Bytes f = Written({{"a.lua", "old"}}), p = Written({{"big.lua", Noise(256 * 1024)}});
      // Leaves without running destructors, as the child has a copy of `dir` and would otherwise
      // delete the folder the parent still checks. The merge result becomes the exit status.
      _exit(DataYfs::Merge(target, &f, &p));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (killed) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      // An exit status keeps the low eight bits, so this comparison needs a result code within 0
      // to 255.
      EXPECT_EQ(WEXITSTATUS(status), DataYfs::MERGE_WRITE_FAILED);
    }
    // Byte for byte the same, and the load that follows shows that the archive is still usable.
    EXPECT_EQ(ReadAll(target), installed) << (killed ? "killed" : "failed");
    auto still = Result();
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(Str(still->Get("a.lua")), "old");
  }
}

TEST_F(DataYfsMerge, ReplacesTheTargetInPlace) {
  Bytes full = Written({{"a.lua", "A"}, {"b.lua", "B"}});
  QuonTest::WriteFile(target, std::string(full.begin(), full.end()));
  // The full archive is read from the very path that the merge writes to. It is in memory before
  // Merge starts, so replacing the file cannot disturb its source.
  Bytes installed = ReadAll(target), patch = Written({{"a.lua", "A2"}});
  ASSERT_EQ(DataYfs::Merge(target, &installed, &patch), DataYfs::MERGE_OK);
  auto merged = Result();
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(Str(merged->Get("a.lua")), "A2");
  EXPECT_EQ(Str(merged->Get("b.lua")), "B");
}
