#pragma once
// A client for the launch update: a player with the boot scene's "Canvas", the
// framework's scheduler, a persistent folder holding an update tree (local update.json,
// data.yfs) and the local content server serving the remote configuration, the patch
// list and patch zips made by code.
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ContentServer.h"
#include "LogCapture.h"
#include "SigningKey.h"
#include "TempDir.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "core/MD5.h"
#include "core/ThreadMgr.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "native/binding/NativeLibrary.h"
#include "network/HttpMgr.h"
#include "resource/ResourceDefine.h"
#include "storage/DataYfs.h"
#include "storage/IOUtils.h"
#include "storage/YfsPacker.h"
#include "update/AppUpdateView.h"
#include "update/AssetBundleUpdateMgr.h"
#include "update/NotifyView.h"
#include "update/UpdateMgr.h"

namespace UpdateTest {

using QuonTest::NewSigningKey;

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Files = std::map<std::string, std::string>;

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline std::string Md5Hex(const std::string& bytes) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : QuonCore::MD5::Compute(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A script archive holding `files`, plus deleted-name entries for `deleted`.
inline std::string MakeYfs(const Files& files, const std::vector<std::string>& deleted = {}) {
  QuonTest::TempDir dir;
  for (const auto& [name, content] : files) WriteAll(dir / ("src/" + name), content);
  fs::create_directories(dir / "src");
  std::string error;
  auto bytes = QuonCore::Resource::YfsPacker::Pack(dir / "src", deleted, error);
  if (!bytes) throw std::runtime_error("pack: " + error);
  return std::string(bytes->begin(), bytes->end());
}

// Entries of an archive file by name; empty when it does not load.
inline Files ReadYfs(const std::string& path) {
  std::string bytes = ReadAll(path);
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  auto archive = QuonCore::Resource::DataYfs::Load(data);
  Files out;
  if (!archive) return out;
  for (const auto& info : archive->fileInfos().entries) {
    auto entry = archive->Get(info.name);
    out[info.name] = std::string(entry->begin(), entry->end());
  }
  return out;
}

// A zip of `entries` (name → bytes) in name order; `stored` leaves them uncompressed,
// so a test can find and damage an entry's bytes.
inline std::string MakeZip(const Files& entries, bool stored = false) {
  QuonTest::TempDir dir;
  const std::string path = dir / "p.zip";
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open");
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) throw std::runtime_error("zip add");
    if (stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close");
  return ReadAll(path);
}

// Only the end-of-central-directory record: a zip without entries.
inline std::string EmptyZip() { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }

inline const Files kInstalledScripts = {{"main.lua", "print('v5')"}, {"old.lua", "old"}, {"util.lua", "u5"}};

inline const std::string kSix = "bundle six";
inline const std::string kSeven = "bundle seven";

inline std::string PatchSix() {
  return MakeZip({{"Android/AssetBundle/six.bundle", kSix},
                  {"patch.yfs", MakeYfs({{"main.lua", "print('v6')"}, {"new6.lua", "n6"}}, {"old.lua"})}});
}
inline std::string PatchSeven() {
  return MakeZip({{"Android/AssetBundle/seven.bundle", kSeven}, {"patch.yfs", MakeYfs({{"main.lua", "print('v7')"}})}});
}
inline const Files kAfterSeven = {{"main.lua", "print('v7')"}, {"new6.lua", "n6"}, {"util.lua", "u5"}};

struct UpdateFixture : ::testing::Test {
  QuonTest::TempDir tmp;
  QuonTest::LogCapture log;
  std::unique_ptr<Engine::Player> player;
  std::shared_ptr<Engine::GameObject> canvas;
  std::unique_ptr<QuonApp::ContentServer> server;
  std::vector<bool> completions;
  std::string appVersion = "1.0.0";
  std::mutex requestsMutex;
  std::vector<std::string> requests;  // paths the server answered, in order

  std::vector<std::string> Requests() {
    std::lock_guard lock(requestsMutex);
    return requests;
  }

  // The client's folders live below `root`: the fixture's own temporary folder, or the
  // one a parent test hands to a child process.
  std::string root = tmp.path();
  std::string data() const { return root + "/data"; }
  std::string www() const { return root + "/www"; }
  std::string localConfigPath() const { return data() + "/Android/Update/update.json"; }
  std::string archivePath() const { return data() + "/Android/Script/data.yfs"; }

  void SetUp() override {
    StartServer();
    SeedClient();
    Boot();
  }
  void TearDown() override {
    if (usingPlugin) {
      PluginControl("configure", "{\"packagePath\": null}");
      QuonCore::Native::NativeLibrary::SetPath("");
    }
    Shutdown();
    server->Stop();  // before the request list it writes to goes
  }

  void StartServer() {
    fs::create_directories(www());
    QuonApp::ContentServer::Options options;
    options.root = www();
    options.onRequest = [this](const QuonApp::ContentRequestRecord& r) {
      std::lock_guard lock(requestsMutex);
      requests.push_back(r.path);
    };
    server = std::make_unique<QuonApp::ContentServer>(options);
    ASSERT_TRUE(server->Start()) << server->error();
  }

  // The update tree as the resource layer leaves it: installed version 5.
  void SeedClient(Json extra = Json::object()) {
    Json local = {{"product", "vrdo"},
                  {"version", 5},
                  {"appversion", "1.0.0"},
                  {"urlupdate", server->url("/$OS/update.json")},
                  {"urlpatch", server->url("/$OS/patch/$version.json")},
                  {"urlappinfo", server->url("/appinfo")},
                  {"backupserver", Json::object()}};
    for (const auto& [k, v] : extra.items()) local[k] = v;
    WriteAll(localConfigPath(), local.dump());
    WriteAll(archivePath(), MakeYfs(kInstalledScripts));
  }

  void Boot() {
    Engine::PlayerConfig config;
    config.persistentDataPath = data();
    config.packageContentPath = root + "/package";
    config.builtinPath = root + "/builtin";
    config.version = appVersion;
    fs::create_directories(config.packageContentPath);
    fs::create_directories(config.builtinPath + "/Builtin/UI/Notify");
    for (const char* name : {"NotifyView.prefab", "AppUpdateView.prefab"}) {
      fs::copy_file(std::string(QUON_DEMO_BUILTIN) + "/Builtin/UI/Notify/" + name,
                    config.builtinPath + "/Builtin/UI/Notify/" + name, fs::copy_options::overwrite_existing);
    }
    Engine::BuiltinResources::ClearCache();
    player = std::make_unique<Engine::Player>(config);
    canvas = Engine::GameObject::Create("Canvas");
    QuonCore::Util::IOUtils::ResetForTests();
    QuonCore::GlobalDefine::Init(nullptr);
    QuonCore::Resource::ResourceDefine::Init();
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
  }

  void Shutdown() {
    UpdateMgr::Reset();
    QuonCore::Resource::AssetBundleUpdateMgr::Release();
    QuonCore::Util::Thread::ThreadMgr::Release();
    Assets::Source::Utility::HttpMgr::httpMgrInstance().Clear();
    QuonCore::Util::Thread::ThreadMgr::Release();
    QuonCore::CoroutineMgr::Release();
    canvas.reset();
    player.reset();
    Engine::BuiltinResources::ClearCache();
    QuonCore::GlobalDefine::ResetForTests();
    QuonCore::Util::IOUtils::ResetForTests();
  }

  static int32_t PluginControl(const char* what, const std::string& args) {
    constinit static QuonCore::Native::NativeEntry<int32_t(const char*, const char*)> HostControl{"HostControl"};
    return HostControl(what, args.c_str());
  }

  // Build markers ("develop", "mini") in the package content folder, read through the
  // plugin's package reader as on a device.
  bool usingPlugin = false;
  void UsePackageMarkers(const std::vector<std::string>& markers) {
    for (const auto& m : markers) WriteAll(root + "/package/" + m, "1");
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    usingPlugin = PluginControl("configure", "{\"packagePath\": \"" + root + "/package" + "\"}") == 1;
    ASSERT_TRUE(usingPlugin);
    QuonCore::Util::IOUtils::ResetForTests();
  }

  // A fresh launch of the same client: new player, same folders.
  void Relaunch() {
    Shutdown();
    completions.clear();
    {
      std::lock_guard lock(requestsMutex);
      requests.clear();
    }
    Boot();
  }

  void ServeRemote(int version, Json extra = Json::object()) {
    Json remote = {{"product", "vrdo"},
                   {"version", version},
                   {"appversion", "9.9.9"},
                   {"appversionforce", "0.0.1"},
                   {"urlappinfo", server->url("/appinfo")}};
    for (const auto& [k, v] : extra.items()) remote[k] = v;
    WriteAll(www() + "/android/update.json", remote.dump());
  }

  // Serves a patch zip at /patches/NAME (or at `path`) and returns its patch-list entry.
  Json ServePatch(int version, const std::string& zip, std::string md5 = "", std::string path = "") {
    if (path.empty()) path = "/patches/p" + std::to_string(version) + ".zip";
    WriteAll(www() + path, zip);
    return {{"url", server->url(path)}, {"size", std::to_string(zip.size())}, {"md5", md5.empty() ? Md5Hex(zip) : md5}};
  }

  void ServePatchList(const Json& table, const std::string& product = "vrdo") {
    Json list = {{"product", product}, {"patchinfo", {{"1.0", table}}}};
    WriteAll(www() + "/android/patch/1.0.json", list.dump());
  }

  // Installed 5; the list offers 4 (older), 6 and 7.
  void ServeSixAndSeven() {
    ServeRemote(7);
    Json table = {{"4", ServePatch(4, MakeZip({{"x", "old"}}))},
                  {"6", ServePatch(6, PatchSix())},
                  {"7", ServePatch(7, PatchSeven())}};
    ServePatchList(table);
  }

  void Start() {
    UpdateMgr::StartProcess([this](bool needReload) { completions.push_back(needReload); });
  }

  void Frame() {
    player->Step(1.0f / 60);
    QuonCore::Util::Thread::ThreadMgr::Update();
    UpdateMgr::Update();
    QuonCore::Util::Thread::ThreadMgr::Update();
  }
  bool Until(const std::function<bool()>& done, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  NotifyView* Dialog() { return NotifyView::instance(); }
  bool UntilDialog() {
    return Until([&] { return Dialog() != nullptr || !completions.empty(); }) && Dialog() != nullptr;
  }

  int LocalVersion() const { return Json::parse(ReadAll(localConfigPath())).value("version", -1); }
};

}  // namespace UpdateTest
