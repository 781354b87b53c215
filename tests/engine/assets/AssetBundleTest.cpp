/*
 * Writes asset bundles to a temporary directory and checks how they are opened, searched, loaded
 * from and closed. BundleBuilder packs named file contents, AssetBundle opens the result, and its
 * assets come out as typed objects that may refer to each other or to another bundle. Open bundles
 * and loaded assets are process-wide state, so the fixture clears both after each test.
 * Asynchronous requests need two things to finish: the worker pool does the background part, and a
 * later frame step hands over the result. The last test covers the file reading on its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleBuilder.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/RawAsset.h"
#include "engine/assets/Shader.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextRenderingSettings.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"

using namespace Engine;

namespace {

using Bytes = std::vector<uint8_t>;
using Files = std::vector<std::pair<std::string, std::string>>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A 2x1 RGB image as a binary netpbm file.
std::string Ppm() { return std::string("P6\n2 1\n255\n") + std::string("\x01\x02\x03\x04\x05\x06", 6); }

// Four interleaved values in two channels make two samples per channel, at 8000 Hz.
std::string Wav() {
  const Bytes w = WriteWav16(std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}, 2, 8000);
  return std::string(w.begin(), w.end());
}

struct AssetBundleTest : ::testing::Test {
  QuonTest::TempDir dir;
  Player player{PlayerConfig{}};

  void TearDown() override {
    // Bundles are closed first, leaving their objects alone, and then the registry lets go of
    // them. Without this a later test could find a bundle or an asset of this one.
    AssetBundle::CloseAll(false);
    AssetRegistry::Clear();
  }

  // Uses the bundle name as the file name too, so tests can look the bundle up by the same name
  // with FindOpen. Returns the full path for Open.
  std::string Write(const std::string& bundle, const Files& files) {
    BundleBuilder b(bundle);
    std::string error;
    for (const auto& [name, content] : files) EXPECT_TRUE(b.AddFile(name, ToBytes(content), &error)) << error;
    const std::string path = dir / bundle;
    EXPECT_TRUE(b.WriteTo(path, &error)) << error;
    return path;
  }

  // Waiting for the workers before the step makes the outcome independent of thread timing:
  // background work queued so far is done when the frame looks for it.
  void Frame() {
    WorkerPool::Shared().WaitIdle();
    player.Step(0.02f);
  }
};

// Shared content with one or more files per asset kind. References are written as "$asset", either
// with the full name, as in the atlas, or with the last segment, as in settings.asset. The config
// file is stored with a trailing ".json" that the tests leave out when they load it.
const Files kCommon = {
    {"assets/art/atlas.ppm", Ppm()},
    {"assets/resources/ui/common.spriteatlas",
     R"({"$name":"common","texture":{"$asset":"assets/art/atlas.ppm"},"lang":"en",
         "sprites":[{"name":"dot","rect":[1,0,1,1],"pivot":[0,1]}]})"},
    {"assets/resources/sfx/click.wav", Wav()},
    {"notes/readme.txt", "plain text"},
    {"assets/resources/data/config.asset.json", R"({"$type":"GameConfig","speed":3,"tags":["a","b"]})"},
    {"assets/resources/anim/run.anim",
     R"({"length":1.5,"wrapMode":"Loop","events":[{"time":1,"functionName":"Late"},{"time":0.5,"functionName":"Step"}]})"},
    {"assets/resources/shaders/ui.shader", R"({"$name":"Test/UI","renderQueue":3000})"},
    {"assets/resources/shaders/warm.shadervariants",
     R"({"variants":[{"shader":{"$asset":"assets/resources/shaders/ui.shader"},"passType":"Normal"}]})"},
    {"assets/resources/text/settings.asset",
     R"({"$type":"TextRenderingSettings","defaultFontAsset":{"$asset":"font.asset"}})"},
    {"assets/resources/text/font.asset", R"({"$type":"FontAsset","family":"Sans"})"},
};

}  // namespace

TEST_F(AssetBundleTest, LoadsEveryKindOfAssetWithItsContent) {
  auto bundle = AssetBundle::Open(Write("common.bundle", kCommon));
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->bundleName(), "common.bundle");

  auto atlas = bundle->LoadAsset<SpriteAtlas>("assets/resources/ui/common.spriteatlas");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->tag(), "common");
  EXPECT_EQ(atlas->language(), "en");
  auto dot = atlas->GetSprite("dot");
  ASSERT_NE(dot, nullptr);
  ASSERT_NE(dot->texture, nullptr);
  EXPECT_EQ(dot->texture->format(), TextureFormat::RGB24);
  EXPECT_EQ(dot->texture->GetRawTextureData(), (Bytes{1, 2, 3, 4, 5, 6}));
  // The sprite covers the right pixel of a texture two wide and one high, so u runs from 1/2 to 1
  // and v from 0 to 1.
  EXPECT_EQ(dot->outerUV(), (Vector4{0.5f, 0, 1, 1}));
  EXPECT_EQ(dot->pivot, (Vector2{0, 1}));
  // The reference and the direct load give the very same texture object.
  EXPECT_EQ(dot->texture, bundle->LoadAsset("assets/art/atlas.ppm"));

  auto clip = bundle->LoadAsset<AudioClip>("assets/resources/sfx/click.wav");
  ASSERT_NE(clip, nullptr);
  // The object's name is the last segment without its extension.
  EXPECT_EQ(clip->name(), "click");
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->samples(), 2);
  // The data is interleaved, so index 1 is the first value of the second channel. The tolerance
  // leaves room for rounding to 16 bits.
  EXPECT_NEAR(clip->data()[1], -0.5f, 1e-4);

  auto raw = bundle->LoadAsset<RawAsset>("notes/readme.txt");
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->text(), "plain text");

  auto config = bundle->LoadAsset<DataAsset>("assets/resources/data/config.asset");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->typeName(), "GameConfig");
  EXPECT_EQ(config->fields()["speed"].AsInt(), 3);
  EXPECT_EQ(config->fields()["tags"].items()[1].AsString(), "b");

  auto anim = bundle->LoadAsset<AnimationClip>("run.anim");
  ASSERT_NE(anim, nullptr);
  EXPECT_FLOAT_EQ(anim->length, 1.5f);
  EXPECT_EQ(anim->wrapMode, WrapMode::Loop);
  // The description sets just the wrap mode; the looping flag follows from it.
  EXPECT_TRUE(anim->isLooping);
  ASSERT_EQ(anim->events.size(), 2u);
  EXPECT_EQ(anim->events[0].functionName, "Step");  // sorted by time

  auto variants = bundle->LoadAsset<ShaderVariantCollection>("warm.shadervariants");
  ASSERT_NE(variants, nullptr);
  // Nothing here loads the shader directly: the reference in the variant collection brings it in,
  // and it is found under its "$name" and not its path.
  auto shader = Shader::Find("Test/UI");
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->renderQueue, 3000);
  EXPECT_EQ(variants->shaderCount(), 1);
  EXPECT_FALSE(shader->isWarmedUp());
  // Loading alone does not warm a shader up; the collection has to be told to.
  variants->WarmUp();
  EXPECT_TRUE(shader->isWarmedUp());

  auto settings = bundle->LoadAsset<TextRenderingSettings>("settings.asset");
  ASSERT_NE(settings, nullptr);
  // FontAsset comes out as a plain DataAsset that keeps its fields, so the cast to that type is
  // how they are reached.
  auto font = std::dynamic_pointer_cast<DataAsset>(settings->defaultFontAsset);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->fields()["family"].AsString(), "Sans");
}

// The two names differ in folder and case but share their last segment when case is ignored, so
// each lookup below shows which rule decided.
TEST_F(AssetBundleTest, NamesMatchExactlyThenIgnoringCaseThenByLastSegment) {
  auto bundle = AssetBundle::Open(Write("n.bundle", {{"A/Item.txt", "upper"}, {"b/item.txt", "lower"}}));
  ASSERT_NE(bundle, nullptr);
  auto text = [&](const std::string& name) {
    auto raw = bundle->LoadAsset<RawAsset>(name);
    return raw ? std::string(raw->text()) : std::string("none");
  };
  EXPECT_EQ(text("b/item.txt"), "lower");
  // No exact match exists, but ignoring case the full name fits the first entry.
  EXPECT_EQ(text("a/item.TXT"), "upper");
  EXPECT_EQ(text("ITEM.txt"), "upper");  // the first in stored order
  // The last segment has to match with its extension, and an empty name matches nothing.
  EXPECT_EQ(text("item"), "none");
  EXPECT_EQ(text(""), "none");
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"A/Item.txt", "b/item.txt"}));
  // The same object while it lives.
  EXPECT_EQ(bundle->LoadAsset("b/item.txt"), bundle->LoadAsset("B/ITEM.TXT"));
}

// Both passes open the same file, so the second also shows that a closed bundle can be opened
// again.
TEST_F(AssetBundleTest, ClosingKeepsOrDestroysWhatWasTaken) {
  const std::string path = Write("c.bundle", kCommon);
  for (bool destroy : {false, true}) {
    auto bundle = AssetBundle::Open(path);
    ASSERT_NE(bundle, nullptr);
    auto clip = bundle->LoadAsset<AudioClip>("click.wav");
    ASSERT_NE(clip, nullptr);
    bundle->Close(destroy);
    // The shared pointer keeps the C++ object alive, so a closed bundle can still be asked things;
    // it then answers with null or empty results.
    EXPECT_TRUE(Object::IsNull(bundle));
    EXPECT_FALSE(bundle->isOpen());
    EXPECT_EQ(bundle->LoadAsset("click.wav"), nullptr);
    EXPECT_TRUE(bundle->GetAllAssetNames().empty());
    EXPECT_EQ(AssetBundle::FindOpen("c.bundle"), nullptr);
    // With false the clip stays usable along with its samples. With true it is destroyed in the
    // engine's sense and its samples are released, although the test still holds the pointer.
    EXPECT_EQ(Object::IsNull(clip), destroy) << destroy;
    EXPECT_EQ(clip->data().empty(), destroy);
    bundle->Close(true);  // twice: nothing
  }
}

TEST_F(AssetBundleTest, UnloadUnusedFreesOnlyWhatNothingHolds) {
  auto bundle = AssetBundle::Open(Write("u.bundle", kCommon));
  ASSERT_NE(bundle, nullptr);
  // Weak pointers, so the test itself does not keep these objects alive and UnloadUnused is free
  // to drop them.
  std::weak_ptr<Object> texture = bundle->LoadAsset("atlas.ppm");
  std::weak_ptr<Object> clip = bundle->LoadAsset("click.wav");
  auto atlas = bundle->LoadAsset("common.spriteatlas");  // holds the texture through its sprite
  AssetRegistry::UnloadUnused();
  EXPECT_TRUE(clip.expired());
  EXPECT_FALSE(texture.expired());
  atlas.reset();
  // The atlas goes first, then the texture it was the last holder of.
  AssetRegistry::UnloadUnused();
  // One call is enough for the whole chain, although the texture becomes unused only when the
  // atlas goes.
  EXPECT_TRUE(texture.expired());
  // The bundle still serves the asset again, as a new object.
  EXPECT_NE(bundle->LoadAsset("click.wav"), nullptr);
}

// A "$bundle" entry names the bundle to look in. If that bundle is not open, the atlas still
// loads, but its sprite has no texture.
TEST_F(AssetBundleTest, ReferencesToAnotherBundleNeedItOpenFirst) {
  const std::string base = Write("base.bundle", {{"tex/a.ppm", Ppm()}});
  const std::string ui = Write(
      "ui.bundle",
      {{"assets/resources/box.spriteatlas",
        R"({"texture":{"$asset":"tex/a.ppm","$bundle":"base.bundle"},"sprites":[{"name":"s","rect":[0,0,1,1]}]})"}});
  auto uiBundle = AssetBundle::Open(ui);
  auto without = uiBundle->LoadAsset<SpriteAtlas>("box.spriteatlas");
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->GetSprite("s")->texture, nullptr);
  // A bundle hands out the same object while it lives, so the atlas without a texture has to be
  // dropped and unloaded first. Otherwise the second load would return it again, with the
  // reference still unresolved.
  without.reset();
  AssetRegistry::UnloadUnused();

  auto baseBundle = AssetBundle::Open(base);
  auto with = uiBundle->LoadAsset<SpriteAtlas>("box.spriteatlas");
  ASSERT_NE(with, nullptr);
  // The texture is shared between the bundles and not copied: it is the very object that the base
  // bundle hands out.
  EXPECT_EQ(with->GetSprite("s")->texture, baseBundle->LoadAsset("tex/a.ppm"));
}

TEST_F(AssetBundleTest, AsyncOpenIsTakenOverInALaterFrameAndAFrameTaskCanWaitForIt) {
  const std::string path = Write("a.bundle", kCommon);
  auto request = AssetBundle::OpenAsync(path);
  // The background work is over at this point, which proves that the request waits for a frame and
  // not just for the worker.
  WorkerPool::Shared().WaitIdle();
  EXPECT_FALSE(request->isDone());  // not inside the frame that asked
  EXPECT_EQ(request->assetBundle(), nullptr);
  Frame();
  ASSERT_TRUE(request->isDone());
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
  ASSERT_NE(request->assetBundle(), nullptr);
  EXPECT_EQ(AssetBundle::FindOpen("a.bundle"), request->assetBundle());

  // A frame task yields the open, then an asynchronous asset load.
  struct Host : Component {};
  auto go = GameObject::Create("host");
  auto host = go->AddComponent<Host>();
  std::shared_ptr<Object> loaded;
  int steps = 0;
  // What the task needs is passed as parameters, because these are stored in the coroutine frame,
  // while captures would stay in the lambda object. The two pointers refer to locals of the test,
  // which have to outlive the task.
  auto task = [](std::string p, std::shared_ptr<Object>* out, int* n) -> FrameTask {
    auto open = AssetBundle::OpenAsync(p);
    // Suspends the task until the open has finished, so the bundle can be used right after the
    // yield.
    co_yield open;
    ++*n;
    auto load = open->assetBundle()->LoadAssetAsync("readme.txt");
    co_yield load;
    ++*n;
    *out = load->asset();
  };
  // Closed first, so that the task opens the bundle afresh and does not meet the one that is
  // already open.
  request->assetBundle()->Close(false);
  host->StartCoroutine(task(path, &loaded, &steps));
  // The limit of five frames turns a task that never resumes into a failed count instead of an
  // endless loop.
  for (int i = 0; i < 5 && steps < 2; ++i) Frame();
  EXPECT_EQ(steps, 2);
  ASSERT_NE(std::dynamic_pointer_cast<RawAsset>(loaded), nullptr);
}

// Both ways of opening must fail without a bundle. The asynchronous request still finishes, with
// an error text, so a task waiting for it would not hang.
TEST_F(AssetBundleTest, MissingOrDamagedFilesGiveNoBundleAndAWarning) {
  const std::string good = Write("d.bundle", kCommon);
  // Forty-eight equal bytes stand for a file that exists but is no bundle.
  QuonTest::WriteFile(dir / "truncated.bundle", std::string(48, 'Q'));
  const std::vector<std::string> paths = {dir / "missing.bundle", dir / "truncated.bundle"};
  for (const auto& path : paths) {
    // A new capture for each path keeps the messages of the previous one out of the search below.
    QuonTest::LogCapture log;
    EXPECT_EQ(AssetBundle::Open(path), nullptr) << path;
    auto request = AssetBundle::OpenAsync(path);
    Frame();
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->assetBundle(), nullptr);
    EXPECT_FALSE(request->error().empty());
    bool warned = false;
    // The warning has to contain the path, so that the log tells which file failed.
    for (const auto& m : log.Messages()) warned |= m.type == LogType::Warning && m.text.find(path) != std::string::npos;
    EXPECT_TRUE(warned) << path;
  }
}

// A path is judged by the kind of file it leads to, and a refusal has to come back at once with
// its reason.
TEST(ReadWholeFile, OnlyRegularFilesAreReadAndNothingBlocks) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "plain", "bytes");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: an open would wait for one
  ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(dir / "plain"), (Bytes{'b', 'y', 't', 'e', 's'}));
  // A directory, a pipe, a link to that pipe and a device that would deliver bytes without end all
  // give the same refusal. The link shows that the target counts and not the link itself.
  for (const std::string& path : {dir.path(), dir / "fifo", dir / "link", std::string("/dev/zero")}) {
    std::string error;
    EXPECT_FALSE(ReadWholeFile(path, &error)) << path;
    EXPECT_EQ(error, "not a regular file") << path;
  }
  std::string error;
  EXPECT_FALSE(ReadWholeFile(dir / "missing", &error));
  // For a file that cannot be opened, the system's own error text is appended.
  EXPECT_EQ(error, "cannot open: No such file or directory");
}
