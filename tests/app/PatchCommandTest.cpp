/*
 * Builds an old and a new package tree in a temporary folder, makes a patch between them by
 * calling the command in this process, and reads the result back. Scripts are packed into data.yfs
 * archives with the project's packer. The finished zip is opened with libzip, and the script patch
 * inside it is decoded as an archive of its own, so both layers are checked by content. The trees
 * are written anew before each test, so a test may remove or damage parts of them. Most tests go
 * through the command's exit status, while one calls the function beneath it to see its warnings.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SigningKey.h"
#include "TempDir.h"
#include "app/PatchCommand.h"
#include "core/MD5.h"
#include "engine/files/AtomicFile.h"
#include "storage/DataYfs.h"
#include "storage/YfsPacker.h"
#include "storage/ZipExtractor.h"
#include "update/PatchSignature.h"

namespace {

namespace fs = std::filesystem;
using QuonApp::PatchCommand;
using QuonCore::Resource::DataYfs;
using QuonCore::Resource::YfsPacker;
using QuonTest::TempDir;
using QuonTest::WriteFile;
using Files = std::map<std::string, std::string>;
using Json = nlohmann::ordered_json;

// Reads in binary mode, since the results are compared and hashed byte for byte. A file that
// cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A script archive holding `entries`, built by the project's packer from a scratch folder.
void WriteArchive(const std::string& path, const Files& entries) {
  // The entry names come from the paths below this folder, so "proto/added.pb" becomes an entry
  // with that name. The folder can go when the helper ends, because the packer has returned the
  // bytes by then.
  TempDir scratch;
  for (const auto& [name, text] : entries) WriteFile(scratch / name, text);
  std::string error;
  const auto bytes = YfsPacker::Pack(scratch.path(), {}, error);
  // A failed assertion here leaves only this helper. The calling test is marked as failed but goes
  // on.
  ASSERT_TRUE(bytes) << error;
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(Engine::WriteFileReplacing(path, *bytes, error)) << error;
}

// name -> (flag, bytes) of every entry of an archive's bytes.
std::map<std::string, std::pair<int, std::string>> ArchiveEntries(std::vector<uint8_t> bytes) {
  // Works on its own copy of the bytes, which stays alive while the slices are read. Bytes that do
  // not load as an archive give an empty map.
  std::map<std::string, std::pair<int, std::string>> out;
  auto archive = DataYfs::Load(bytes);
  if (!archive) return out;
  for (const auto& e : archive->fileInfos().entries) {
    const auto slice = archive->Slice(e);
    // The slice is copied into a string, so the result does not depend on the archive after the
    // return.
    out[e.name] = {e.flag, std::string(slice.begin(), slice.end())};
  }
  return out;
}

// name -> bytes of every zip entry.
Files ZipEntries(const std::string& path) {
  Files out;
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) {
    // The fatal assertions of GoogleTest return without a value and cannot be used in a function
    // that returns one, so the failure is recorded and an empty map handed back.
    ADD_FAILURE() << "zip_open " << path << " failed: " << code;
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    // The size from the entry's record is the unpacked one, so a single read must deliver exactly
    // that many bytes.
    EXPECT_EQ(zip_fread(f, bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    out[st.name] = bytes;
  }
  zip_close(zip);
  return out;
}

// Computes the digest apart from the command, in the upper-case form that the patch list carries:
// a byte of value 10 becomes "0A".
std::string Md5Upper(const std::string& bytes) {
  const auto digest = QuonCore::MD5::Compute(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string out;
  // Two digits and the closing zero.
  char hex[3];
  for (uint8_t b : digest) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
  }
  return out;
}

// Holds the two trees and runs the command on them. Between the trees one bundle changes, one
// stays, one goes and one is added in a subfolder, and the scripts change in the same four ways,
// so a single patch shows each kind of difference.
class PatchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Version 1 and version 2 of a package tree, covering each kind of change.
    WriteFile(oldDir() + "/Android/AssetBundle/changed.bundle", "bundle v1");
    WriteFile(oldDir() + "/Android/AssetBundle/same.bundle", "same bytes");
    WriteFile(oldDir() + "/Android/AssetBundle/gone.bundle", "removed later");
    // The old tree's own version number. The signing test relies on it: a signed patch names the
    // version it starts from, here 1.
    WriteFile(oldDir() + "/Android/Update/update.json", R"({"version": 1})");
    // Lines of path and digest, ended by CR LF. The digests are made-up words, so the list
    // comparison is tested apart from the bundles' real content.
    WriteFile(oldDir() + "/Android/Update/original.list",
              "AssetBundle/changed.bundle,AAAA\r\nAssetBundle/same.bundle,SSSS\r\nAssetBundle/gone.bundle,GGGG\r\n");
    WriteArchive(oldDir() + "/Android/Script/data.yfs",
                 {{"main.lua", "print('v1')"}, {"keep.lua", "return 1"}, {"old.lua", "return 'old'"}});

    WriteFile(newDir() + "/Android/AssetBundle/changed.bundle", "bundle v2");
    WriteFile(newDir() + "/Android/AssetBundle/same.bundle", "same bytes");
    WriteFile(newDir() + "/Android/AssetBundle/sub/new.bundle", "brand new");
    WriteFile(newDir() + "/Android/Update/update.json", R"({"version": 2})");
    // The old list's entry for same.bundle comes twice here; the later digest counts.
    WriteFile(newDir() + "/Android/Update/original.list",
              "AssetBundle/changed.bundle,BBBB,extra\r\nAssetBundle/same.bundle,XXXX\r\n"
              "AssetBundle/sub/new.bundle,NNNN\r\nAssetBundle/same.bundle,SSSS\r\n\r\nshort line\r\n");
    WriteArchive(newDir() + "/Android/Script/data.yfs",
                 {{"main.lua", "print('v2')"}, {"keep.lua", "return 1"}, {"proto/added.pb", "schema"}});
  }

  std::string oldDir() const { return dir_ / "old"; }
  std::string newDir() const { return dir_ / "new"; }
  std::string outDir() const { return dir_ / "out"; }
  std::string path(const std::string& name) const { return dir_ / name; }

  // Runs `make` with the arguments that the tests share and returns the exit status. The version
  // is left to `extra`, so each test picks its own. The base address ends in a slash, and the
  // expected address in the patch list shows that no second one is added.
  int Make(const std::string& from, const std::string& to, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"make", from, to, outDir(), "--url-base", "http://127.0.0.1:1/Android/1.0/"};
    args.insert(args.end(), extra.begin(), extra.end());
    return PatchCommand(args);
  }

  TempDir dir_;
};

TEST_F(PatchCommandTest, PackageHoldsChangedFilesScriptPatchAndListDifference) {
  ASSERT_EQ(Make(oldDir(), newDir(),
                 {"--version", "2", "--patch-list", path("patchlist.json"), "--product", "vrdo", "--key", "1.0"}),
            0);
  const std::string zipPath = outDir() + "/patch_2.zip";
  const Files zip = ZipEntries(zipPath);
  std::vector<std::string> names;
  // The map is sorted by name, so the expected list below is in alphabetical order whatever the
  // order in the zip.
  for (const auto& [name, bytes] : zip) names.push_back(name);
  // Neither the client-owned configuration, nor the unchanged bundle, nor the whole
  // archive or list.
  EXPECT_EQ(names, (std::vector<std::string>{"Android/AssetBundle/changed.bundle", "Android/AssetBundle/sub/new.bundle",
                                             "diffAb.list", "patch.yfs"}));
  EXPECT_EQ(zip.at("Android/AssetBundle/changed.bundle"), "bundle v2");
  // Only new or changed lines remain. The third column "extra" is dropped, "short line" is passed
  // over, and same.bundle is missing because its later digest SSSS equals the old one, although
  // XXXX came first.
  EXPECT_EQ(zip.at("diffAb.list"), "AssetBundle/changed.bundle,BBBB\r\nAssetBundle/sub/new.bundle,NNNN\r\n");

  const std::string patchBytes = zip.at("patch.yfs");
  const auto patch = ArchiveEntries(std::vector<uint8_t>(patchBytes.begin(), patchBytes.end()));
  using Entry = std::pair<int, std::string>;
  // Flag 0 carries a changed or added script with its bytes, flag 1 with no bytes marks a script
  // to delete. The unchanged keep.lua is left out.
  EXPECT_EQ(patch, (std::map<std::string, Entry>{
                       {"main.lua", {0, "print('v2')"}}, {"proto/added.pb", {0, "schema"}}, {"old.lua", {1, ""}}}));

  // What the client does with it: the merge turns version 1's archive into version 2's.
  const std::string merged = path("merged.yfs");
  std::string error;
  auto full = YfsPacker::ReadFile(oldDir() + "/Android/Script/data.yfs", error);
  std::vector<uint8_t> patchCopy(patchBytes.begin(), patchBytes.end());
  ASSERT_TRUE(full) << error;
  ASSERT_EQ(DataYfs::Merge(merged, &*full, &patchCopy), DataYfs::MERGE_OK);
  const std::string mergedBytes = ReadAll(merged), newBytes = ReadAll(newDir() + "/Android/Script/data.yfs");
  // Compares names, flags and contents, not the raw files, so the merged archive may be laid out
  // differently from a freshly packed one.
  EXPECT_EQ(ArchiveEntries(std::vector<uint8_t>(mergedBytes.begin(), mergedBytes.end())),
            ArchiveEntries(std::vector<uint8_t>(newBytes.begin(), newBytes.end())));

  const Json list = Json::parse(ReadAll(path("patchlist.json")));
  EXPECT_EQ(list["product"], "vrdo");
  const Json& entry = list["patchinfo"]["1.0"]["2"];
  const std::string zipBytes = ReadAll(zipPath);
  EXPECT_EQ(entry["url"], "http://127.0.0.1:1/Android/1.0/patch_2.zip");
  // Size and digest describe the whole zip file as it is downloaded, not the files packed in it.
  EXPECT_EQ(entry["size"], zipBytes.size());
  EXPECT_EQ(entry["md5"], Md5Upper(zipBytes));
}

// The package must depend on content alone. Both runs write patch_2.zip into the same folder, so
// the first result is read into memory before the second run replaces it.
TEST_F(PatchCommandTest, SameContentGivesTheSamePackage) {
  ASSERT_EQ(Make(oldDir(), newDir(), {"--version", "2"}), 0);
  const std::string first = ReadAll(outDir() + "/patch_2.zip");
  // Rebuilding later (other file times) must not change the digest clients check.
  fs::last_write_time(newDir() + "/Android/AssetBundle/changed.bundle",
                      fs::last_write_time(newDir() + "/Android/AssetBundle/changed.bundle") - std::chrono::hours(30));
  ASSERT_EQ(Make(oldDir(), newDir(), {"--version", "2"}), 0);
  EXPECT_EQ(ReadAll(outDir() + "/patch_2.zip"), first);
}

TEST_F(PatchCommandTest, UnchangedTreeGivesAnEmptyPackageTheClientCanOpen) {
  // The same tree serves as old and new, so there is no difference to pack. The command must still
  // succeed and write a zip that opens.
  ASSERT_EQ(Make(oldDir(), oldDir(), {"--version", "7"}), 0);
  const std::string zipPath = outDir() + "/patch_7.zip";
  EXPECT_TRUE(ZipEntries(zipPath).empty());
  std::string error;
  fs::create_directories(path("unpack"));
  const auto extractor = QuonCore::Util::ZipExtractor::Open(zipPath, path("unpack"), error);
  ASSERT_TRUE(extractor) << error;
  EXPECT_EQ(extractor->EntryCount(), 0);
}

// Without an old archive and an old list, everything in the new tree counts as added. That
// includes keep.lua and same.bundle, which a patch between the two full trees leaves out.
TEST_F(PatchCommandTest, FirstScriptArchiveIsShippedAsPatchOfAllItsEntries) {
  fs::remove(oldDir() + "/Android/Script/data.yfs");
  fs::remove(oldDir() + "/Android/Update/original.list");
  ASSERT_EQ(Make(oldDir(), newDir(), {"--version", "2"}), 0);
  const Files zip = ZipEntries(outDir() + "/patch_2.zip");
  const std::string patchBytes = zip.at("patch.yfs");
  const auto patch = ArchiveEntries(std::vector<uint8_t>(patchBytes.begin(), patchBytes.end()));
  EXPECT_EQ(patch.size(), 3u);
  EXPECT_EQ(patch.at("keep.lua"), (std::pair<int, std::string>{0, "return 1"}));
  EXPECT_EQ(zip.at("diffAb.list"),
            "AssetBundle/changed.bundle,BBBB\r\nAssetBundle/same.bundle,SSSS\r\nAssetBundle/sub/new.bundle,NNNN\r\n");
}

TEST_F(PatchCommandTest, RemovalsThePackageCannotCarryAreWarnedAbout) {
  QuonApp::PatchMakeResult result;
  std::string error;
  // Called beneath the command line, since the exit status alone would not show the warnings. The
  // values are old tree, new tree, output folder, version and base address.
  ASSERT_TRUE(QuonApp::MakePatch({oldDir(), newDir(), outDir(), 2, "u"}, result, error)) << error;
  // The one removed bundle is reported twice, once as a missing file and once as a missing list
  // line, in that order. The deleted script gives no warning, because the script patch can carry
  // its removal.
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_NE(result.warnings[0].find("Android/AssetBundle/gone.bundle"), std::string::npos) << result.warnings[0];
  EXPECT_NE(result.warnings[1].find("AssetBundle/gone.bundle is no longer listed"), std::string::npos)
      << result.warnings[1];
  EXPECT_EQ(result.scriptDelete, std::vector<std::string>{"old.lua"});
}

// Starts from a list whose versions stand as "5", "2". Making version 2 replaces that entry where
// it stands, and making version 9 appends one, which gives "5", "2", "9". The ordered JSON type is
// needed to see this, as the default one sorts its keys.
TEST_F(PatchCommandTest, PatchListKeepsOtherEntriesAndKeyOrder) {
  WriteFile(path("patchlist.json"), R"({"product": "vrdo", "note": "kept",
    "patchinfo": {"1.0": {"5": {"url": "u5"}, "2": {"url": "old"}}, "0.9": {"3": {"url": "u3"}}}})");
  ASSERT_EQ(Make(oldDir(), newDir(),
                 {"--version", "2", "--patch-list", path("patchlist.json"), "--product", "vrdo", "--key", "1.0"}),
            0);
  ASSERT_EQ(Make(oldDir(), newDir(),
                 {"--version", "9", "--patch-list", path("patchlist.json"), "--product", "vrdo", "--key", "1.0"}),
            0);
  const Json list = Json::parse(ReadAll(path("patchlist.json")));
  std::vector<std::string> top, keys;
  for (const auto& [k, v] : list.items()) top.push_back(k);
  for (const auto& [k, v] : list["patchinfo"]["1.0"].items()) keys.push_back(k);
  EXPECT_EQ(top, (std::vector<std::string>{"product", "note", "patchinfo"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"5", "2", "9"}));
  EXPECT_EQ(list["patchinfo"]["1.0"]["5"]["url"], "u5");
  EXPECT_EQ(list["patchinfo"]["1.0"]["2"]["url"], "http://127.0.0.1:1/Android/1.0/patch_2.zip");
  EXPECT_EQ(list["patchinfo"]["0.9"]["3"]["url"], "u3");
}

// Each text falls short in one way: no JSON, no object, no product, no patchinfo, another product,
// or a member of the wrong kind. Even "{}" is refused and not filled in, and the file must keep
// its exact bytes.
TEST_F(PatchCommandTest, PatchListThatIsNotOneIsLeftAsItIs) {
  const std::vector<std::string> lists = {
      "not json at all",
      "[1, 2]",
      R"({"not": "a list"})",
      "{}",
      R"({"product": "vrdo"})",
      R"({"patchinfo": {}})",
      R"({"product": "other", "patchinfo": {}})",
      R"({"product": "vrdo", "patchinfo": []})",
      R"({"product": "vrdo", "patchinfo": {"1.0": "x"}})",
  };
  for (const std::string& text : lists) {
    SCOPED_TRACE(text);
    WriteFile(path("patchlist.json"), text);
    EXPECT_NE(Make(oldDir(), newDir(),
                   {"--version", "2", "--patch-list", path("patchlist.json"), "--product", "vrdo", "--key", "1.0"}),
              0);
    EXPECT_EQ(ReadAll(path("patchlist.json")), text);
  }
}

TEST_F(PatchCommandTest, BadInputFailsWithoutWritingAPackage) {
  // The lengths are given explicitly because the data contains zero bytes that would otherwise cut
  // the literals short.
  WriteFile(path("damaged/Android/Script/data.yfs"),
            std::string("\x02\0\0\0\x01\0\0\0", 8) + std::string(14, '\0') + "not a compressed body");
  // Lies at the root of the tree, where its name in the zip would be the same as that of the
  // script patch.
  WriteFile(path("shadow/patch.yfs"), "a content file in the way");
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  // The arguments are spelled out instead of going through the helper, because some cases leave
  // out an option that the helper supplies. The large version is 2^32 + 1, which would become 1 if
  // it were cut to 32 bits, and "2x" must not be read as 2.
  const std::vector<Case> cases = {
      {"missing old folder", {"make", path("nope"), newDir(), outDir(), "--version", "2", "--url-base", "u"}},
      {"missing new folder", {"make", oldDir(), path("nope"), outDir(), "--version", "2", "--url-base", "u"}},
      {"damaged new archive", {"make", oldDir(), path("damaged"), outDir(), "--version", "2", "--url-base", "u"}},
      {"damaged old archive", {"make", path("damaged"), newDir(), outDir(), "--version", "2", "--url-base", "u"}},
      {"root file named like the script patch",
       {"make", oldDir(), path("shadow"), outDir(), "--version", "2", "--url-base", "u"}},
      {"version zero", {"make", oldDir(), newDir(), outDir(), "--version", "0", "--url-base", "u"}},
      {"version negative", {"make", oldDir(), newDir(), outDir(), "--version", "-3", "--url-base", "u"}},
      {"version not a number", {"make", oldDir(), newDir(), outDir(), "--version", "2x", "--url-base", "u"}},
      {"version too large", {"make", oldDir(), newDir(), outDir(), "--version", "4294967297", "--url-base", "u"}},
      {"no version", {"make", oldDir(), newDir(), outDir(), "--url-base", "u"}},
      {"no url base", {"make", oldDir(), newDir(), outDir(), "--version", "2"}},
      {"patch list without key",
       {"make", oldDir(), newDir(), outDir(), "--version", "2", "--url-base", "u", "--patch-list", path("l.json"),
        "--product", "vrdo"}},
      {"unknown subcommand", {"take", oldDir(), newDir(), outDir()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(PatchCommand(c.args), 0);
    std::error_code ec;
    // The output folder may have been created, but nothing may be in it. The cases share that
    // folder, so a file left by one would also fail those after it.
    EXPECT_TRUE(!fs::exists(outDir(), ec) || fs::is_empty(outDir(), ec));
  }
  EXPECT_FALSE(fs::exists(path("l.json")));
}

TEST_F(PatchCommandTest, SignedPackagesCarryASignatureThePublicKeyVerifies) {
  const std::string pem = QuonTest::NewSigningKey();
  WriteFile(path("key.pem"), pem);
  ASSERT_EQ(Make(oldDir(), newDir(),
                 {"--version", "2", "--patch-list", path("list.json"), "--product", "vrdo", "--key", "1.0", "--sign",
                  path("key.pem")}),
            0);
  // Takes a copy of the entry, because the parsed document is a temporary that is gone after this
  // statement.
  const Json entry = Json::parse(ReadAll(path("list.json")))["patchinfo"]["1.0"]["2"];
  ASSERT_TRUE(entry.contains("signature"));
  const std::string zip = ReadAll(outDir() + "/patch_2.zip");
  // The signature covers a SHA-256 digest of the complete zip, so the digest is computed here from
  // the file on disk.
  PatchSignature::Sha256 sha;
  sha.Update(reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  const std::string digest = sha.FinalHex();
  std::string error;
  const std::string publicKey = PatchSignature::PublicKeyHex(pem, error).value();
  // The signed message joins the new version, the version it starts from and the digest. The 1
  // comes from the old tree's update.json. With the same digest but the pair 3 and 2, or 2 and 0,
  // the signature must fail, so a package cannot be passed off as a step between other versions.
  EXPECT_TRUE(PatchSignature::Verify({publicKey}, PatchSignature::Message(2, 1, digest), entry["signature"]));
  EXPECT_FALSE(PatchSignature::Verify({publicKey}, PatchSignature::Message(3, 2, digest), entry["signature"]));
  EXPECT_FALSE(PatchSignature::Verify({publicKey}, PatchSignature::Message(2, 0, digest), entry["signature"]));
  // A package signed as made from version 2 cannot be made from the version-1 tree.
  EXPECT_EQ(Make(oldDir(), newDir(), {"--version", "3", "--sign", path("key.pem")}), 1);
  EXPECT_FALSE(fs::exists(outDir() + "/patch_3.zip"));

  // `quon patch key` prints the value PATCH_PUBLIC_KEY takes.
  testing::internal::CaptureStdout();
  EXPECT_EQ(PatchCommand({"key", path("key.pem")}), 0);
  // The output is exactly the key and a newline, so it can be pasted or piped as it is. Fetching
  // the text also ends the capture begun before the call.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), publicKey + "\n");

  // Without --sign the entry is as before; a key file that is no key writes nothing.
  fs::remove_all(outDir());
  // The step from version 1 to 3 that was refused with a signing key succeeds without one, so the
  // rule about consecutive versions belongs to signing.
  ASSERT_EQ(Make(oldDir(), newDir(), {"--version", "3"}), 0);
  WriteFile(path("bad.pem"), "not a key");
  fs::remove_all(outDir());
  // A file that holds no key and a file that does not exist must both fail before a package is
  // written, so that no unsigned zip is left where a signed one was asked for.
  EXPECT_NE(Make(oldDir(), newDir(), {"--version", "4", "--sign", path("bad.pem")}), 0);
  EXPECT_NE(Make(oldDir(), newDir(), {"--version", "4", "--sign", path("missing.pem")}), 0);
  EXPECT_FALSE(fs::exists(outDir() + "/patch_4.zip"));
  EXPECT_NE(PatchCommand({"key", path("bad.pem")}), 0);
}

}  // namespace

// A link is judged by where it leads. One that points out of the new tree stops the whole patch
// with status 1 and is not just skipped, while one that stays inside is packed as an ordinary
// file.
TEST_F(PatchCommandTest, LinksInTheNewTreeAreRefusedWhenTheyLeaveIt) {
  WriteFile(path("secret.txt"), "not for the players");
  // The target is relative to the link's own folder: three steps up from new/Android/AssetBundle
  // is the temporary folder that holds secret.txt, one level above the tree.
  fs::create_symlink("../../../secret.txt", newDir() + "/Android/AssetBundle/leak.bundle");
  EXPECT_EQ(Make(oldDir(), newDir(), {"--version", "2"}), 1);
  EXPECT_FALSE(fs::exists(outDir() + "/patch_2.zip"));

  // Inside the tree a link is shipped under its own name, with its target's bytes.
  fs::remove(newDir() + "/Android/AssetBundle/leak.bundle");
  fs::create_symlink("changed.bundle", newDir() + "/Android/AssetBundle/alias.bundle");
  ASSERT_EQ(Make(oldDir(), newDir(), {"--version", "2"}), 0);
  const Files entries = ZipEntries(outDir() + "/patch_2.zip");
  // Must be fatal, because the lookup on the next line throws when the name is absent.
  ASSERT_TRUE(entries.count("Android/AssetBundle/alias.bundle"));
  EXPECT_EQ(entries.at("Android/AssetBundle/alias.bundle"), "bundle v2");
  for (const auto& [name, bytes] : entries) EXPECT_EQ(name.find(".."), std::string::npos) << name;
}
