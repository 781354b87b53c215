/*
 * Checks how a source folder is listed when it holds symbolic links and special files. Links that
 * stay inside the tree are listed under their own names, while links that leave it, lead nowhere
 * or loop make the whole listing fail with an error naming the entry. The last test checks that
 * the bundle builder refuses an outside link in the same way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempDir.h"
#include "engine/assets/BundleBuilder.h"
#include "engine/files/SourceTree.h"

namespace fs = std::filesystem;
using Engine::SourceTree;

namespace {

std::vector<std::string> Names(const std::vector<SourceTree::File>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  return names;
}

}  // namespace

TEST(SourceTree, LinksInsideAreFollowedUnderTheirOwnNames) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "tree/a/real.txt", "real");
  QuonTest::WriteFile(dir / "tree/.hidden/x", "x");
  // A relative target is resolved from the folder holding the link, here tree/.
  fs::create_symlink("a/real.txt", dir / "tree/alias.txt");
  fs::create_symlink("a", dir / "tree/linkdir");
  fs::create_symlink(dir / "tree/a/real.txt", dir / "tree/a/absolute.txt");  // absolute, still inside
  std::vector<SourceTree::File> files;
  std::string error;
  ASSERT_TRUE(SourceTree::List(dir / "tree", files, error)) << error;
  // The list is sorted by full name: '/' comes before 'l', so a/real.txt precedes alias.txt. The
  // files in a/ appear a second time through linkdir.
  EXPECT_EQ(Names(files), (std::vector<std::string>{".hidden/x", "a/absolute.txt", "a/real.txt", "alias.txt",
                                                    "linkdir/absolute.txt", "linkdir/real.txt"}));
  files.clear();
  ASSERT_TRUE(SourceTree::List(dir / "tree", SourceTree::Options{.skipHidden = true}, files, error)) << error;
  EXPECT_EQ(files.front().name, "a/absolute.txt");
}

TEST(SourceTree, LinksOutOfTheTreeDanglingOrLoopingAreRefused) {
  struct Case {
    const char* name;  // link below tree/sub/
    // A string, not a literal pointer, because one target holds the temporary folder's path, known
    // only at run time.
    std::string target;
    const char* says;
  };
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "secret.txt", "outside");
  fs::create_directories(dir / "outside");
  // Targets are resolved from tree/sub/, so "../../secret.txt" is the file beside tree/. "self"
  // leads to sub/ and "parent" to tree/, both folders the walk is already in.
  const Case cases[] = {
      {"up.txt", "../../secret.txt", "outside"},
      {"abs.txt", dir / "secret.txt", "outside"},
      {"etc", "/etc", "outside"},
      {"updir", "../../outside", "outside"},
      {"gone.txt", "missing.txt", "leads nowhere"},
      {"self", ".", "back to a folder it is in"},
      {"parent", "..", "back to a folder it is in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case leaves one bad link in it, so the error can only be about that
    // link.
    fs::remove_all(dir / "tree");
    QuonTest::WriteFile(dir / "tree/sub/ok.txt", "ok");
    fs::create_symlink(c.target, dir / ("tree/sub/" + std::string(c.name)));
    std::vector<SourceTree::File> files;
    std::string error;
    EXPECT_FALSE(SourceTree::List(dir / "tree", files, error));
    // The error gives the link's path relative to the listed root, such as "sub/up.txt: ".
    EXPECT_NE(error.find(std::string("sub/") + c.name + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // A FIFO, itself or through a link inside: neither read (it would block) nor dropped unsaid.
  for (const char* name : {"pipe", "link-to-pipe"}) {
    SCOPED_TRACE(name);
    fs::remove_all(dir / "tree");
    QuonTest::WriteFile(dir / "tree/sub/ok.txt", "ok");
    ASSERT_EQ(::mkfifo((dir / "tree/pipe").c_str(), 0600), 0);
    // The first round leaves the FIFO at the top of the tree; the second moves it into sub/ and
    // adds a link to it at the top.
    if (std::string(name) != "pipe") {
      fs::rename(dir / "tree/pipe", dir / "tree/sub/pipe");
      fs::create_symlink("sub/pipe", dir / "tree/link-to-pipe");
    }
    std::vector<SourceTree::File> files;
    std::string error;
    EXPECT_FALSE(SourceTree::List(dir / "tree", files, error));
    EXPECT_NE(error.find("not a regular file or folder"), std::string::npos) << error;
  }
  // Two folders linking to each other.
  fs::remove_all(dir / "tree");
  fs::create_directories(dir / "tree/a");
  fs::create_directories(dir / "tree/b");
  // Neither link points at a folder above itself, but a/tob/toa is a again, so the loop shows only
  // after following both.
  fs::create_symlink("../b", dir / "tree/a/tob");
  fs::create_symlink("../a", dir / "tree/b/toa");
  std::vector<SourceTree::File> files;
  std::string error;
  EXPECT_FALSE(SourceTree::List(dir / "tree", files, error));
  EXPECT_NE(error.find("back to a folder it is in"), std::string::npos) << error;
}

TEST(SourceTree, BundleBuilderRefusesALinkOutOfItsFolder) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "secret.txt", "outside");
  QuonTest::WriteFile(dir / "ui.bundle/a.txt", "a");
  fs::create_symlink("../secret.txt", dir / "ui.bundle/b.txt");
  Engine::BundleBuilder builder("ui.bundle");
  std::string error;
  // One bad link fails the whole call, though a.txt beside it is fine.
  EXPECT_FALSE(builder.AddFolder(dir / "ui.bundle", &error));
  EXPECT_NE(error.find("b.txt: a symbolic link to"), std::string::npos) << error;
}
