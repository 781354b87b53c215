/*
 * Runs the bundle command and the content builder against a small content tree written fresh for
 * each test, then checks exit codes, error texts and the files that come out. The first test goes
 * furthest: it builds into the folder the bundle manager starts from, then reads table, catalog
 * and assets back through that manager. Others break the tree one way at a time, build a lone
 * folder, and recompute the content list from the built files. The signing test compares a signed
 * list with a plain one from the same tree.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "SigningKey.h"
#include "app/BundleCommand.h"
#include "core/MD5.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"
#include "resource/ResourceInfo.h"
#include "update/AssetBundleUpdateMgr.h"
#include "update/PatchSignature.h"

using namespace QuonCore::Resource;

namespace {

// The content tree forms a small dependency graph: ui.bundle refers to common.bundle and
// more.bundle, more.bundle refers to common.bundle, and shader.bundle stands alone. Expected
// indices, orders and the cycle case below all rest on these edges, so a changed reference here
// changes them too.
struct BundleCommandTest : QuonTest::ResourceFixture {
  std::string src;
  void SetUp() override {
    ResourceFixture::SetUp();
    src = dir / "content";
    // A binary PPM of 2 by 2 pixels with one byte per channel, hence 2 * 2 * 3 = 12 bytes after
    // the header.
    Put("common.bundle/assets/art/atlas.ppm", std::string("P6 2 2 255 ") + std::string(12, '\x10'));
    Put("common.bundle/assets/resources/ui/common.spriteatlas",
        R"({"texture":{"$asset":"assets/art/atlas.ppm"},"lang":"zh","sprites":[{"name":"dot","rect":[0,0,1,1]}]})");
    // The reference gives just the file name, while the atlas lies under assets/resources/ui/ in
    // the other bundle, so a build has to match short names as well as the full path used inside
    // the atlas.
    Put("ui.bundle/assets/resources/UI/Login.prefab",
        R"({"components":[{"$type":"Panel","icon":{"$asset":"common.spriteatlas","$bundle":"common.bundle"}}]})");
    Put("ui.bundle/assets/resources/UI/Deep.prefab",
        R"({"components":[{"$type":"Panel","more":{"$asset":"x.txt","$bundle":"more.bundle"}}]})");
    Put("more.bundle/x.txt", "more");
    Put("more.bundle/assets/resources/more/y.prefab",
        R"({"components":[{"$type":"P","t":{"$asset":"atlas.ppm","$bundle":"common.bundle"}}]})");
    Put("shader.bundle/assets/resources/shader.asset", R"({"$type":"ShaderCollection","shaders":[]})");
    // The shader bundle is marked persistent here, which the first test reads back as persistFlag;
    // the font entry should reach the catalog unchanged.
    Put("content.json", R"({"fontInfos":[{"path":"fonts/zh.asset","lang":"zh"}],"persistent":["shader.bundle"]})");
  }
  void Put(const std::string& rel, const std::string& text) { QuonTest::WriteFile(src + "/" + rel, text); }
  int Run(const std::vector<std::string>& args) { return QuonApp::BundleCommand(args); }
};

}  // namespace

TEST_F(BundleCommandTest, AContentBuildGivesTheTableAndCatalogTheManagerReads) {
  ASSERT_EQ(Run({"build", src, build}), 0);
  ASSERT_TRUE(Init().empty());
  ASSERT_TRUE(AssetBundleMgr::isInited());
  const auto& table = AssetBundleMgr::bundleRefArray();
  std::vector<std::string> names;
  for (const auto& r : table) names.push_back(r.bundleName);
  // Bundles come in name order with the catalog's bundle last, which fixes the indices used below:
  // 0 common, 1 more, 2 shader, 3 ui.
  EXPECT_EQ(names, (std::vector<std::string>{"common.bundle", "more.bundle", "shader.bundle", "ui.bundle",
                                             ResourceDefine::BUNDLE_RESOURCE_INFO}));
  // ui.bundle needs more.bundle directly and common.bundle through it too: the full
  // closure, dependencies first.
  EXPECT_EQ(table[3].dependArray, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(table[1].dependArray, (std::vector<int32_t>{0}));
  EXPECT_TRUE(table[2].persistFlag);

  std::shared_ptr<ResourceInfo> catalog;
  AssetBundleMgr::LoadAsync("", ResourceDefine::BUNDLE_RESOURCE_INFO, ResourceDefine::ASSET_RESOURCE_INFO,
                            [&](const std::string&, const AssetObject& obj, LoadErrorCode, const LoadArg&) {
                              catalog = std::dynamic_pointer_cast<ResourceInfo>(obj);
                            });
  // The answer comes through a callback that writes to a local, so the test must wait here before
  // using it. An object of another type casts to null and would leave the condition unmet.
  ASSERT_TRUE(RunUntil([&] { return catalog != nullptr; }));
  std::vector<std::string> paths;
  for (const auto& p : catalog->prefabInfos) paths.push_back(p.fullPath + "@" + p.bundleName);
  // Entries follow the bundle order and then the asset name. fullPath has lost the
  // assets/resources/ prefix, and files outside that folder, such as x.txt and atlas.ppm, are not
  // listed.
  EXPECT_EQ(paths, (std::vector<std::string>{"ui/common.spriteatlas@common.bundle", "more/y.prefab@more.bundle",
                                             "shader.asset@shader.bundle", "UI/Deep.prefab@ui.bundle",
                                             "UI/Login.prefab@ui.bundle"}));
  // Index 4 is the login entry in the list above; prefabName keeps the full asset name that
  // fullPath shortens.
  EXPECT_EQ(catalog->prefabInfos[4].prefabName, "assets/resources/UI/Login.prefab");
  ASSERT_EQ(catalog->spriteAtlasInfos.size(), 1u);
  // The atlas name is its file name without folder or extension, and the language comes from its
  // JSON.
  EXPECT_EQ(catalog->spriteAtlasInfos[0].name, "common");
  EXPECT_EQ(catalog->spriteAtlasInfos[0].lang, "zh");
  ASSERT_EQ(catalog->fontInfos.size(), 1u);
  EXPECT_EQ(catalog->fontInfos[0].path, "fonts/zh.asset");

  // A template whose field refers into a dependency: loading it synchronously opens
  // the dependencies first, so the reference resolves.
  LoadErrorCode e = LoadErrorCode::None;
  auto login = std::dynamic_pointer_cast<Engine::ObjectTemplate>(
      AssetBundleMgr::Load("ui.bundle", "assets/resources/UI/Login.prefab", e));
  ASSERT_NE(login, nullptr);
  const auto& icon = login->root().components.at(0).fields["icon"];
  auto atlas = icon.assetAs<Engine::SpriteAtlas>();
  ASSERT_NE(atlas, nullptr);
  // The sprite's rect is 1 by 1, but its texture is the whole 2 by 2 image, hence a width of 2.
  EXPECT_EQ(atlas->GetSprite("dot")->texture->width(), 2);
}

TEST_F(BundleCommandTest, BrokenContentIsRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string file, text, reason;
  };
  // Each case adds one file to a tree that otherwise builds. The cycle case makes common.bundle
  // refer to ui.bundle, which already refers to common.bundle; the path case repeats ui.bundle's
  // UI/Login.prefab in more.bundle, so two bundles claim one path.
  const std::vector<Case> cases = {
      {"missing bundle", "ui.bundle/assets/resources/UI/Bad.prefab",
       R"({"components":[{"$type":"P","x":{"$asset":"a","$bundle":"ghost.bundle"}}]})", "ghost.bundle"},
      {"missing asset", "ui.bundle/assets/resources/UI/Bad.prefab",
       R"({"components":[{"$type":"P","x":{"$asset":"nothing.ppm","$bundle":"common.bundle"}}]})", "nothing.ppm"},
      {"cycle", "common.bundle/assets/resources/back.asset",
       R"({"$type":"Note","x":{"$asset":"Login.prefab","$bundle":"ui.bundle"}})", "dependency cycle"},
      {"path twice", "more.bundle/assets/resources/UI/Login.prefab", "{}", "UI/Login.prefab"},
      {"bad description", "ui.bundle/assets/resources/UI/Bad.prefab", "{oops", "not valid JSON"},
      {"reserved folder", "bundleinfo.bundle/x.txt", "x", "written by the build"},
  };
  for (const auto& c : cases) {
    Put(c.file, c.text);
    // Declared inside the loop, so a reason found here can't be left over from the case before.
    std::string error;
    EXPECT_FALSE(QuonApp::BuildContent(src, dir / "out", error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    std::filesystem::remove(src + "/" + c.file);
    // Removing the file leaves its folder behind, and an empty bundleinfo.bundle folder would stay
    // in the tree for later cases. In the other cases the folder doesn't exist and remove_all does
    // nothing.
    std::filesystem::remove_all(src + "/bundleinfo.bundle");
  }
  std::string error;
  // With the added files gone the same tree builds again, which ties each refusal above to its own
  // file.
  EXPECT_TRUE(QuonApp::BuildContent(src, dir / "out", error)) << error;

  // A bundle folder, or a file in one, that links out of the content folder.
  QuonTest::WriteFile(dir / "elsewhere.bundle/secret.txt", "not content");
  std::filesystem::create_symlink(dir / "elsewhere.bundle", src + "/leak.bundle");
  EXPECT_FALSE(QuonApp::BuildContent(src, dir / "out", error));
  EXPECT_NE(error.find("leak.bundle: a symbolic link to"), std::string::npos) << error;
  // This deletes the link and not the folder it points to, so secret.txt is still there for the
  // second link.
  std::filesystem::remove(src + "/leak.bundle");
  std::filesystem::create_symlink(dir / "elsewhere.bundle/secret.txt", src + "/more.bundle/secret.txt");
  EXPECT_FALSE(QuonApp::BuildContent(src, dir / "out", error));
  EXPECT_NE(error.find("secret.txt: a symbolic link to"), std::string::npos) << error;
}

TEST_F(BundleCommandTest, ASingleFolderBuildsOneBundleAndUsageErrorsExitWithTwo) {
  ASSERT_EQ(Run({"build", src + "/more.bundle", dir / "one.bundle"}), 0);
  auto bundle = Engine::AssetBundle::Open(dir / "one.bundle");
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->bundleName(), "one.bundle");
  // The single build takes y.prefab although its reference names common.bundle, which is not part
  // of this build.
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"assets/resources/more/y.prefab", "x.txt"}));
  ASSERT_EQ(Run({"build", "--name", "more.bundle", src + "/more.bundle", dir / "two.bundle"}), 0);
  EXPECT_EQ(Run({"ls", dir / "two.bundle"}), 0);
  // Exit code 1 means the command was understood but its work failed, as with a missing input; 2
  // means the command line itself was wrong, as with a build without an output or an unknown verb.
  EXPECT_EQ(Run({"ls", dir / "missing.bundle"}), 1);
  EXPECT_EQ(Run({"build", src}), 2);
  EXPECT_EQ(Run({"frobnicate"}), 2);
  EXPECT_EQ(Run({"build", dir / "nowhere", dir / "x.bundle"}), 1);
}

TEST_F(BundleCommandTest, AContentBuildWritesTheContentListOfWhatItBuilt) {
  const std::string list = dir / "Update/original.list";
  ASSERT_EQ(Run({"build", src, dir / "out", "--list", list}), 0);
  // Binary mode keeps the CR LF pairs as written, which the line split below depends on.
  std::ifstream in(list, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> names;
  size_t at = 0;
  // Walks the list line by line; at moves past each CR LF and is declared outside the loop so that
  // the check afterwards can see whether text was left over.
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = text.substr(at, end - at);
    // A line without a comma fails the next check too: c1 is then npos, c1 + 1 wraps to 0, and the
    // second search finds nothing either.
    const size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
    ASSERT_NE(c2, std::string::npos) << line;
    // Skips the 12 characters of the folder prefix. For "AssetBundle/ui.bundle,..." c1 is 21, so
    // the name is the 21 - 12 = 9 characters "ui.bundle".
    const std::string name = line.substr(std::string("AssetBundle/").size(), c1 - std::string("AssetBundle/").size());
    const std::string file = dir / ("out/" + name);
    std::ifstream f(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    const std::string hex = QuonCore::MD5::ToHex(
        QuonCore::MD5::Compute(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), true);
    EXPECT_EQ(line.substr(c1 + 1, c2 - c1 - 1), hex) << name;
    EXPECT_EQ(line.substr(c2 + 1), std::to_string(bytes.size())) << name;
    names.push_back(name);
  }
  EXPECT_EQ(at, text.size()) << "every line ends with CR LF";
  EXPECT_EQ(names, (std::vector<std::string>{"bundleinfo.bundle", "common.bundle", "more.bundle", "resourceinfo.bundle",
                                             "shader.bundle", "ui.bundle"}));
  // A list belongs to a whole content build, so asking for one with a single folder fails.
  EXPECT_EQ(Run({"build", src + "/more.bundle", dir / "one.bundle", "--list", list}), 1);
}

TEST_F(BundleCommandTest, ASignedContentListStartsWithTheSignatureOfTheSameLines) {
  const std::string pem = QuonTest::NewSigningKey();
  // Put works from the content folder, so "../" places the key beside it, where --sign looks and
  // where it is not content to build.
  Put("../key.pem", pem);
  const std::string plain = dir / "plain.list", signedList = dir / "signed.list";
  ASSERT_EQ(Run({"build", src, dir / "out", "--list", plain}), 0);
  ASSERT_EQ(Run({"build", src, dir / "out", "--list", signedList, "--sign", dir / "key.pem"}), 0);
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  std::string error;
  const auto lines =
      PatchSignature::VerifiedContentList({PatchSignature::PublicKeyHex(pem, error).value()}, read(signedList), error);
  ASSERT_TRUE(lines) << error;
  // Lines carry each bundle's hash and size, so this equality also needs two builds of the same
  // tree to give identical bytes.
  EXPECT_EQ(*lines, read(plain));
  // What the tool lists is what a client takes for content.
  for (size_t at = 0, end; (end = lines->find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string path = lines->substr(at, lines->find(',', at) - at);
    EXPECT_TRUE(AssetBundleUpdateMgr::IsContentPath(path)) << path;
  }
  Put("../bad.pem", "not a key");
  EXPECT_EQ(Run({"build", src, dir / "out", "--list", plain, "--sign", dir / "bad.pem"}), 1);
  // Signing applies to the list, so --sign without --list is an error, not something to ignore.
  EXPECT_EQ(Run({"build", src, dir / "out", "--sign", dir / "key.pem"}), 1);
}
