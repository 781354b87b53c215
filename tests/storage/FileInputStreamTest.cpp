/*
 * Pins how FileInputStream behaves on plain files: it checks the arguments of Read, moves forward
 * only, and refuses to seek, resize or write. A small file of known digits is read through a
 * caller-owned buffer, so the returned count and the bytes show how far the stream has moved.
 * Paths that cannot be opened still give a usable object that acts as an empty stream.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "TempDir.h"
#include "storage/FileInputStream.h"

using QuonCore::Util::FileInputStream;
using Bytes = std::vector<uint8_t>;

TEST(FileInputStream, ChecksReadArgumentsLikeAnyStream) {
  QuonTest::TempDir tmp;
  QuonTest::WriteFile(tmp / "f", "0123456789");
  FileInputStream stream(tmp / "f");
  Bytes buffer(8);
  struct Case {
    Bytes* array;
    int32_t offset;
    int32_t count;
    const char* message;
  } cases[] = {
      {nullptr, 0, 1, "array"},
      {&buffer, -1, 1, "< 0"},
      {&buffer, 0, -1, "< 0"},
      {&buffer, 9, 0, "destination offset is beyond array size"},
      {&buffer, 4, 5, "Reading would overrun buffer"},
  };
  // The buffer holds 8 bytes. Offset 9 is refused even with a count of 0, and offset 4 with count
  // 5 fails because it would end at 9.
  for (const auto& c : cases) {
    try {
      stream.Read(c.array, c.offset, c.count);
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const std::logic_error& e) {  // invalid_argument and out_of_range alike
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(stream.Read(&buffer, 8, 0), 0);  // the edge itself is fine
  EXPECT_EQ(stream.Read(&buffer, 4, 4), 4);
  // The digits start at 0, so the refused calls above consumed nothing.
  EXPECT_EQ(std::string(buffer.begin() + 4, buffer.end()), "0123");
}

TEST(FileInputStream, ReadsAPlainFileForwardOnly) {
  QuonTest::TempDir tmp;
  QuonTest::WriteFile(tmp / "f", "0123456789");
  FileInputStream stream(tmp / "f");
  ASSERT_TRUE(stream.CanRead());
  EXPECT_FALSE(stream.CanSeek());
  EXPECT_FALSE(stream.CanWrite());
  EXPECT_EQ(stream.Length(), 10);
  Bytes buffer(6);
  EXPECT_EQ(stream.Read(&buffer, 0, 6), 6);
  stream.set_Position(0);  // ignored
  EXPECT_EQ(stream.Position(), 0);
  // Six of ten bytes are gone, so four remain. A rewind would have returned six again.
  EXPECT_EQ(stream.Read(&buffer, 0, 6), 4);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "6789");
  EXPECT_EQ(stream.Read(&buffer, 0, 6), 0);
  EXPECT_THROW(stream.Seek(0, 0), std::logic_error);
  EXPECT_THROW(stream.SetLength(1), std::logic_error);
  EXPECT_THROW(stream.Write(&buffer, 0, 1), std::logic_error);

  // A missing file, a folder and an empty path: the constructor does not throw, and CanRead is how
  // a caller learns of the failure.
  for (const std::string& path : {tmp / "missing", tmp.path(), std::string()}) {
    FileInputStream none(path);
    EXPECT_FALSE(none.CanRead()) << path;
    EXPECT_EQ(none.Read(&buffer, 0, 6), 0);
    EXPECT_EQ(none.Length(), 0);
  }
}
