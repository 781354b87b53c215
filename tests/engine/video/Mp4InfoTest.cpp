/*
 * Checks how the length of a movie file is read from its boxes, and with which message a bad file
 * is refused. Cases builds small files in memory, and each goes through two readers, one over the
 * bytes and one over the same bytes written to disk; both have to give the same numbers or the
 * same error. A separate test covers paths with no file behind them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "Mp4Fixtures.h"
#include "TempDir.h"
#include "engine/video/Mp4Info.h"

using Engine::Mp4Info;
using namespace Mp4Fixtures;

namespace {

struct Case {
  const char* name;
  Bytes file;
  double seconds;      // < 0: refused
  const char* reason;  // part of the error when refused
};

// GoogleTest finds this by its name and argument types and prints the case name instead of the
// file's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  const Bytes mvhd = Mvhd(0, 1000, 2500);
  Bytes truncatedMvhd = Mvhd(1, 1000, 2500);
  // Keeps the 8 header bytes and 20 of payload: version and flags take 4 and two 64-bit times take
  // 16, so the box ends just before the timescale.
  truncatedMvhd.resize(8 + 20);
  // Sets the low byte of the size to 28, so that the box itself is in bounds and only its contents
  // are too short. The full box is 120 bytes, so the upper three size bytes are already 0.
  truncatedMvhd[3] = static_cast<uint8_t>(truncatedMvhd.size());
  // Seconds are duration / timescale, such as 2500 / 1000 = 2.5. The fragmented cases have 0 in
  // mvhd and use mehd instead: 1800 / 600 = 3. The ftyp box is 24 bytes long, hence the offset 24
  // in some errors, while a child's offset counts from the start of its container's payload. In
  // ChildPastTheMoov the 400 bytes of media data make the file long enough, so only the moov's own
  // end can refuse the child.
  return {
      {"Version0", Movie(0, 1000, 2500), 2.5, ""},
      {"Version1With64BitDuration", Movie(1, 1000000, 5000000000ull), 5000.0, ""},
      {"NoFtypNeeded", Box("moov", mvhd), 2.5, ""},
      {"MoovAfterLargeMdat", Cat({Ftyp(), LargeBox("mdat", Bytes(40, 1)), Box("moov", mvhd)}), 2.5, ""},
      {"MoovAfterUuid", Cat({Box("uuid", Bytes(16 + 4, 7)), Box("moov", mvhd)}), 2.5, ""},
      {"LastBoxSizeZeroRunsToTheEnd", Cat({Ftyp(), Box("moov", mvhd), Box("mdat", Bytes(30, 1), 0)}), 2.5, ""},
      {"MoovWithSizeZero", Cat({Ftyp(), Box("moov", Cat({Box("trak", Bytes(12, 3)), mvhd}), 0)}), 2.5, ""},
      {"OtherChildrenBeforeMvhd", Cat({Box("moov", Cat({Box("trak", Box("tkhd", Bytes(20, 0))), mvhd}))}), 2.5, ""},
      {"FragmentedUsesMehd",
       Box("moov", Cat({Mvhd(0, 600, 0), Box("mvex", Cat({Box("trex", Bytes(24, 0)), Mehd(1, 1800)}))})), 3.0, ""},
      {"FragmentedMehdVersion0", Box("moov", Cat({Box("mvex", Mehd(0, 900)), Mvhd(1, 600, 0)})), 1.5, ""},
      // Refused
      {"Empty", Bytes{}, -1, "empty file"},
      {"NoMoov", Cat({Ftyp(), Mdat(8)}), -1, "no 'moov' box"},
      {"MoovSizePastTheEnd", Cat({Ftyp(), Box("moov", mvhd, 4000)}), -1, "'moov' at 24 of 4000 bytes reaches past"},
      {"BoxSmallerThanItsHeader", Cat({Ftyp(), Box("free", {}, 4), Box("moov", mvhd)}), -1, "smaller than its header"},
      {"LargeSizeSmallerThanItsHeader", Cat({LargeBox("mdat", {}, 8), Box("moov", mvhd)}), -1,
       "smaller than its header"},
      {"LargeSizePastTheEnd", Cat({LargeBox("mdat", Bytes(8, 0), 1ull << 62), Box("moov", mvhd)}), -1,
       "reaches past the end"},
      {"LargeSizeTruncated", Bytes{0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0}, -1, "truncated 64-bit box size"},
      {"TrailingBytesBeforeMoov", Cat({Ftyp(), Bytes{0, 0, 0}}), -1, "truncated box header at 24"},
      {"UuidWithoutItsExtendedType", Cat({Box("uuid", Bytes(8, 7)), Box("moov", mvhd)}), -1, "smaller than its header"},
      {"SizeZeroSwallowsTheMoov", Cat({Ftyp(), Box("free", {}, 0), Box("moov", mvhd)}), -1, "no 'moov' box"},
      {"ChildPastTheMoov", Cat({Box("moov", Box("mvhd", Bytes(96, 0), 400)), Mdat(400)}), -1,
       "'mvhd' at 0 of 400 bytes reaches past the end of its container"},
      {"NoMvhd", Box("moov", Box("trak", Bytes(8, 0))), -1, "no 'mvhd' box"},
      {"MvhdVersion2", Box("moov", Mvhd(2, 1000, 2500)), -1, "'mvhd' version 2 is not supported"},
      {"MvhdTruncated", Box("moov", truncatedMvhd), -1, "'mvhd' is truncated"},
      {"TimescaleZero", Movie(0, 0, 2500), -1, "timescale of 0"},
      {"DurationZero", Movie(1, 1000, 0), -1, "no duration"},
      {"DurationUnknownVersion0", Movie(0, 1000, 0xFFFFFFFFu), -1, "no duration"},
      {"DurationUnknownVersion1", Movie(1, 1000, UINT64_MAX), -1, "no duration"},
      {"MehdVersion3", Box("moov", Cat({Mvhd(0, 600, 0), Box("mvex", Mehd(3, 1))})), -1, "'mehd' version 3"},
      {"NotAMovie", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, -1, "reaches past the end"},
  };
}

class Mp4InfoTest : public ::testing::TestWithParam<Case> {};

// The file reader walks the same boxes with seeks and must agree with the memory one.
TEST_P(Mp4InfoTest, ReadsTheLengthOrRefuses) {
  const Case& c = GetParam();
  QuonTest::TempDir dir;
  const std::string path = dir / "clip.mp4";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // ReadFile opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
  std::string memoryError, fileError;
  const auto fromMemory = Mp4Info::ReadDuration(c.file, &memoryError);
  const auto fromFile = Mp4Info::ReadFile(path, &fileError);
  if (c.seconds < 0) {
    EXPECT_FALSE(fromMemory.has_value());
    EXPECT_NE(memoryError.find(c.reason), std::string::npos) << memoryError;
    EXPECT_FALSE(fromFile.has_value());
    // The whole text is compared, so any offsets and sizes in the message have to match too.
    EXPECT_EQ(fileError, memoryError);
    return;
  }
  ASSERT_TRUE(fromMemory.has_value()) << memoryError;
  EXPECT_DOUBLE_EQ(fromMemory->seconds(), c.seconds);
  ASSERT_TRUE(fromFile.has_value()) << fileError;
  EXPECT_EQ(fromFile->timescale, fromMemory->timescale);
  EXPECT_EQ(fromFile->duration, fromMemory->duration);
}

// Case names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Boxes, Mp4InfoTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Mp4InfoFileTest, MissingFileOrFolderIsRefused) {
  QuonTest::TempDir dir;
  // The second path is a folder that exists, which still counts as no file.
  for (const std::string& path : {dir / "absent.mp4", dir.path()}) {
    std::string error;
    EXPECT_FALSE(Mp4Info::ReadFile(path, &error).has_value());
    EXPECT_NE(error.find("no file \"" + path + "\""), std::string::npos) << error;
  }
}

}  // namespace
