/*
 * Drives the text and binary handles that FileHandler's factories return against real files in a
 * temporary folder. A test opens a handle, works through its calls, closes or destroys it, and
 * then compares the bytes on disk or the values read back. Calls that belong to the other mode
 * must do nothing or give none, and a path that cannot be opened must give a null handle instead
 * of an exception.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TempDir.h"
#include "ZipFixtures.h"
#include "storage/FileHandler.h"

using QuonCore::Util::FileHandler;
using ZipFixtures::ReadBytes;
using Bytes = std::vector<uint8_t>;

TEST(FileHandler, TextWritersCreateReplaceAndAppend) {
  QuonTest::TempDir tmp;
  const std::string path = tmp / "t.txt";
  // Longer than the text that replaces it, so old bytes would remain at the end if CreateText did
  // not truncate.
  QuonTest::WriteFile(path, "an old and much longer content");
  auto writer = FileHandler::CreateText(path);
  ASSERT_TRUE(writer);
  writer->Write("");  // ignored
  writer->Write("a");
  writer->WriteLine("");
  writer->WriteLine("\xE4\xB8\xAD");
  EXPECT_EQ(ReadBytes(path), "a\n\xE4\xB8\xAD\n");  // flushed after each call
  writer->WriteAllByte(Bytes{'x'});                 // not a binary writer: nothing
  writer->Close();
  writer->Write("after close");

  auto appender = FileHandler::AppendText(path);
  ASSERT_TRUE(appender);
  appender->Write("b");
  auto created = FileHandler::AppendText(tmp / "new.txt");
  ASSERT_TRUE(created);
  created->WriteLine("n");
  appender.reset();
  created.reset();
  EXPECT_EQ(ReadBytes(path), "a\n\xE4\xB8\xAD\nb");
  EXPECT_EQ(ReadBytes(tmp / "new.txt"), "n\n");
}

TEST(FileHandler, TextReaderSplitsEveryLineEndAndSkipsTheByteOrderMark) {
  QuonTest::TempDir tmp;
  // Mixes CRLF, LF and a lone CR, with a blank line between two LFs and a last line that has no
  // terminator.
  QuonTest::WriteFile(tmp / "r.txt", "\xEF\xBB\xBFone\r\ntwo\nthree\rfour\n\nlast");
  auto reader = FileHandler::OpenRead(tmp / "r.txt");
  ASSERT_TRUE(reader);
  std::vector<std::string> lines;
  while (auto line = reader->ReadLine()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
  EXPECT_EQ(reader->ReadToEnd(), "");
  EXPECT_EQ(reader->ReadAllByte(), std::nullopt);  // not a binary reader

  auto whole = FileHandler::OpenRead(tmp / "r.txt");
  EXPECT_EQ(whole->ReadLine(), "one");
  // ReadToEnd continues after the line already read and leaves the remaining line ends
  // unconverted.
  EXPECT_EQ(whole->ReadToEnd(), "two\nthree\rfour\n\nlast");
  whole->Close();
  EXPECT_EQ(whole->ReadLine(), std::nullopt);
}

TEST(FileHandler, BinaryRoundTripLongerThanOnePiece) {
  QuonTest::TempDir tmp;
  Bytes data(2500);
  // The cast wraps at 256, so index 37 gives 259 and is stored as 3. All byte values occur,
  // including zero and both line-end characters.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  auto writer = FileHandler::CreateBinary(tmp / "b.bin");
  ASSERT_TRUE(writer);
  writer->WriteAllByte(data);
  writer->Write("text");  // not a text writer: nothing
  writer.reset();
  auto reader = FileHandler::OpenBinary(tmp / "b.bin");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->ReadLine(), std::nullopt);
  EXPECT_EQ(reader->ReadAllByte(), data);
  // At the end a binary reader gives an empty array, while a text reader gives none.
  EXPECT_EQ(reader->ReadAllByte(), Bytes());
}

TEST(FileHandler, FactoriesGiveNoneForEmptyOrUnopenablePaths) {
  QuonTest::TempDir tmp;
  QuonTest::LogCapture log;
  EXPECT_EQ(FileHandler::CreateText(""), nullptr);
  EXPECT_EQ(FileHandler::OpenRead(""), nullptr);
  EXPECT_EQ(FileHandler::OpenRead(tmp / "missing"), nullptr);
  EXPECT_EQ(FileHandler::OpenBinary(tmp / "missing"), nullptr);
  EXPECT_EQ(FileHandler::CreateBinary(tmp / "no/such/folder.bin"), nullptr);
  EXPECT_EQ(FileHandler::CreateText(tmp.path()), nullptr);  // a folder is not deleted
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "FileHandler OpenRead " + tmp / "missing" + " Error "));
}
