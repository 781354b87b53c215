/*
 * Runs the launch of the resource layer and routes loads to built-in resources or to bundles.
 * ProcessInit prepares the update tree, starts AssetBundleMgr and requests the catalog; its answer
 * starts UpdateSettings as a separate task, which fills the path table, loads shaders and font and
 * reports Completed. Load calls turn backslashes into slashes and use that table to find bundle
 * and asset name. All of it shares one State, whose generation number lets answers from before a
 * Release recognise that they are outdated.
 */
#include "ResourceMgr.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "AssetBundleMgr.h"
#include "AtlasMgr.h"
#include "GlobalCache.h"
#include "ResourceDefine.h"
#include "ShaderCollection.h"
#include "ShaderMgr.h"
#include "core/CoroutineMgr.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/TextRenderingSettings.h"
#include "engine/core/Log.h"
#include "storage/IOUtils.h"

namespace QuonCore::Resource {

namespace {

using Util::IOUtils;

struct State {
  bool useAssetBundle = true;
  bool isInited = false;
  bool initStarted = false;
  // Kept so that Release can stop the running chain. The settings task has its own handle because
  // a load callback starts it, not the init task.
  Engine::Coroutine initCoroutine;
  Engine::Coroutine settingsCoroutine;
  // Bumped by Release: answers and tasks of an earlier chain see another value.
  uint64_t generation = 0;
  // Null until the catalog has arrived and again after Release; ParseAssetPath then finds nothing.
  std::unique_ptr<std::unordered_map<std::string, PrefabInfo>> prefabMapper;
  std::vector<FontInfo> fontInfos;
  std::string curLang;
};

State& S() {
  static State s;
  return s;
}

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool IsBuiltin(const std::string& path) {
  // With bundles switched off every path counts as built in, whatever its prefix.
  return !S().useAssetBundle || path.starts_with(ResourceDefine::RESOURCE_BUILTIN);
}

// Digits only, fitting 32 bits unsigned.
std::optional<uint32_t> Segment(std::string_view s) {
  uint32_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed: "12" gives 12, while "12a", "-1" and 4294967296, which is one
  // too large, give none.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty pieces are kept: "1..2" yields "1", "" and "2", and an empty text yields one empty piece.
// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> SplitDots(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t dot = s.find('.', start);
    out.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

void Report(const LaunchCallback& callback, GameLaunchResult result) {
  if (callback) callback(result);
}

// Answers the text-rendering package from one loaded settings asset.
class SettingsSource : public Engine::ITextSettingsSource {
 public:
  // `s` must not be null, because the default getters dereference it; LoadFont creates a source
  // only after a successful cast.
  explicit SettingsSource(std::shared_ptr<Engine::TextRenderingSettings> s) : settings_(std::move(s)) {}
  std::shared_ptr<Engine::TextRenderingSettings> settings() override { return settings_; }
  std::shared_ptr<Engine::Object> defaultFontAsset() override { return settings_->defaultFontAsset; }
  std::shared_ptr<Engine::Object> defaultSpriteAsset() override { return settings_->defaultSpriteAsset; }
  std::shared_ptr<Engine::Object> defaultStyleSheet() override { return settings_->defaultStyleSheet; }

 private:
  std::shared_ptr<Engine::TextRenderingSettings> settings_;
};

// Requests `path` and polls (ResourceDefine::PollWait) until the answer came; `onLoaded` acts on
// success only, and not for an answer that arrives after a Release.
Engine::FrameTask LoadAndWait(std::string path, std::function<void(const AssetObject&)> onLoaded) {
  // No path means nothing to wait for. UpdateSettings relies on this when no font matches the
  // language.
  if (path.empty()) co_return;
  const uint64_t generation = S().generation;
  // Shared with the callback, because the answer may come after Release has stopped this task and
  // its locals are gone.
  auto done = std::make_shared<bool>(false);
  ResourceMgr::LoadAsync(path, [done, generation, onLoaded](const std::string&, const AssetObject& obj,
                                                            LoadErrorCode error, const LoadArg&) {
    // The wait ends on failure too, so a missing shader collection or font does not hold up the
    // launch.
    if (error == LoadErrorCode::None && obj && S().generation == generation) onLoaded(obj);
    *done = true;
  });
  while (!*done) co_yield ResourceDefine::PollWait();
}

Engine::FrameTask LoadShader(std::string path) {
  return LoadAndWait(std::move(path), [](const AssetObject& obj) {
    auto collection = std::dynamic_pointer_cast<ShaderCollection>(obj);
    // An asset of another type is passed over, and the launch goes on without its shaders.
    if (!collection) return;
    for (const auto& shader : collection->shaders) ShaderMgr::Add(shader);
    if (collection->shaderVariantCollection) collection->shaderVariantCollection->WarmUp();
  });
}

Engine::FrameTask LoadFont(std::string path) {
  return LoadAndWait(std::move(path), [](const AssetObject& obj) {
    if (auto settings = std::dynamic_pointer_cast<Engine::TextRenderingSettings>(obj)) {
      Engine::TextRendering::SetSettingsSource(std::make_shared<SettingsSource>(settings));
    }
  });
}

// Second half of the launch, run once the catalog is there. Parameters are taken by value, so the
// catalog stays alive across the waits.
Engine::FrameTask UpdateSettings(std::shared_ptr<ResourceInfo> info, LaunchCallback callback) {
  const uint64_t generation = S().generation;
  State& s = S();
  if (!s.prefabMapper) {
    s.prefabMapper = std::make_unique<std::unordered_map<std::string, PrefabInfo>>();
    s.prefabMapper->reserve(std::max<size_t>(8, info->prefabInfos.size()));
  }
  for (const auto& p : info->prefabInfos) {
    if (!p.fullPath.empty()) s.prefabMapper->emplace(p.fullPath, p);  // the first entry for a path wins
  }
  s.fontInfos = info->fontInfos;
  std::string fontPath;
  // The first entry for the current language wins; without one, fontPath stays empty and no
  // settings source is installed. The language therefore has to be set before this point.
  for (const auto& f : s.fontInfos) {
    if (f.lang == s.curLang) {
      fontPath = f.path;
      break;
    }
  }
  AtlasMgr::Init(info->spriteAtlasInfos);
  // Needs the table filled above: LoadShader goes through LoadAsync, which finds the shader bundle
  // by looking the path up there.
  co_yield LoadShader(ResourceDefine::ASSET_SHADER);
  // A Release may have happened during the wait; going on would mark a torn-down layer as
  // initialised.
  if (S().generation != generation) co_return;
  co_yield LoadFont(fontPath);
  if (S().generation != generation) co_return;
  // Set before the report, so a callback that asks isInited or starts loads already sees the
  // finished state.
  s.isInited = true;
  s.initStarted = false;
  s.initCoroutine = {};
  // Forgotten before the report, so a Release inside the callback does not stop the
  // task that is calling it.
  s.settingsCoroutine = {};
  Report(callback, GameLaunchResult::Completed);
}

Engine::FrameTask LoadSettings(LaunchCallback callback) {
  const uint64_t generation = S().generation;
  // Goes to AssetBundleMgr directly with fixed names, because the table LoadAsync would consult is
  // built from this very asset.
  AssetBundleMgr::LoadAsync(
      "", ResourceDefine::BUNDLE_RESOURCE_INFO, ResourceDefine::ASSET_RESOURCE_INFO,
      [callback, generation](const std::string&, const AssetObject& obj, LoadErrorCode error, const LoadArg&) {
        // A Release cancels the request; that answer belongs to a chain that is gone.
        if (S().generation != generation) return;
        // The cast gives none for a missing object as well as for one of another type, so both end
        // in ResourceInfoLoadFail.
        if (auto info = std::dynamic_pointer_cast<ResourceInfo>(obj)) {
          S().settingsCoroutine = CoroutineMgr::StartInternal(UpdateSettings(info, callback));
          return;
        }
        Engine::Log::Error(std::string("加载ResourceInfo预设文件失败 ") + LoadErrorCodeName(error));
        Report(callback, GameLaunchResult::ResourceInfoLoadFail);
      });
  // Does not wait for the answer: the init task can finish while the catalog is still loading, and
  // Completed comes later from UpdateSettings.
  co_yield nullptr;
}

// Copies the files directly in `from` to `to`; false when one did not copy.
bool CopyTopFiles(const std::string& from, const std::string& to, const std::string& skipName = {}) {
  if (!IOUtils::Exists(from)) return true;  // a build without that folder
  auto files = IOUtils::GetFiles(from);
  if (!files) return false;
  bool ok = true;
  for (const auto& file : *files) {
    const std::string name = std::filesystem::path(file).filename().string();
    if (name.empty() || name == skipName) continue;
    // The copy stands left of `&&`, so one failure does not keep the remaining files from being
    // copied. `to` must end in "/", as the name is appended directly.
    ok = IOUtils::CopyFile(file, to + name) && ok;
  }
  return ok;
}

// Empties `folder` (a folder of the update tree, with its trailing "/") but keeps the
// partial downloads of content files ("PATH.tmp") that the build does not ship at the same
// place below `build`: the content downloader continues them with a range request and
// checks the whole file's digest, so an upgraded application need not fetch them again
// from byte 0. Folders left empty go.
void ClearKeepingDownloads(const std::string& folder, const std::string& build) {
  namespace fs = std::filesystem;
  // Errors go into error codes instead of exceptions, so an entry that cannot be removed is passed
  // over.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    // A link to a folder is not entered; it falls through to the removal below, which deletes the
    // link and leaves its target alone.
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
      // Both paths descend together, so each file is compared with the same place in the build. A
      // folder that still holds a kept download is not empty and stays.
      ClearKeepingDownloads(it->path().string() + "/", build + name + "/");
      if (fs::is_empty(it->path(), typeError)) fs::remove(it->path(), typeError);
      continue;
    }
    // "a.bundle.tmp" stays only if the build has no "a.bundle" here. A file named just ".tmp" has
    // no content name in front and is removed.
    const bool download = name.size() > 4 && name.ends_with(".tmp") && it->is_regular_file(typeError) &&
                          !it->is_symlink(typeError) && !IOUtils::Exists(build + name.substr(0, name.size() - 4));
    if (!download) fs::remove(it->path(), typeError);
  }
}

// The update tree's "update.json" is removed first and written last, through a
// temporary file: a reseed cut short (or with a failed copy) leaves no document, so
// the next start seeds again instead of trusting a half-copied tree.
// False when the tree could not be seeded (a full disk, say): the launch cannot go on
// without its update configuration.
bool Reseed() {
  using D = ResourceDefine;
  const std::string document = D::INFO_UPDATE_FOLDER + D::APP_FILE_NAME;
  // Nothing has been changed yet at this point, so true lets the launch go on with the existing
  // tree.
  if (!IOUtils::Delete(document)) {
    Engine::Log::Error("reseed: cannot remove " + document + "; the update tree is kept");
    return true;
  }
  ClearKeepingDownloads(D::UPDATE_FOLDER, D::BUILD_FOLDER);
  // Created after the clearing, which removes folders it leaves empty.
  IOUtils::CreateFolder(D::SCRIPT_UPDATE_FOLDER);
  IOUtils::CreateFolder(D::INFO_UPDATE_FOLDER);
  bool ok = CopyTopFiles(D::BUILD_FOLDER, D::UPDATE_FOLDER);
  // The document is left out here, as its presence would mark the tree as complete before the
  // scripts are copied.
  ok = CopyTopFiles(D::INFO_BUILD_FOLDER, D::INFO_UPDATE_FOLDER, D::APP_FILE_NAME) && ok;
  ok = CopyTopFiles(D::SCRIPT_BUILD_FOLDER, D::SCRIPT_UPDATE_FOLDER) && ok;
  IOUtils::ClearFolder(D::UPDATE_COM_FOLDER);
  ok = CopyTopFiles(D::BUILD_COM_FOLDER, D::UPDATE_COM_FOLDER) && ok;
  const std::string staged = D::TEMP_FOLDER + D::APP_FILE_NAME + ".seed";
  // `ok &&` comes first, so after any failed copy the document is not written. The move puts it in
  // place only once the staged copy is whole.
  ok = ok && IOUtils::CopyFile(D::INFO_BUILD_FOLDER + D::APP_FILE_NAME, staged) && IOUtils::MoveFile(staged, document);
  if (!ok) Engine::Log::Error("reseed of the update tree is incomplete; it is done again at the next start");
  return ok;
}

}  // namespace

// Reports each kind of bad input as std::invalid_argument, which PrepareDataPath turns into a
// launch result. An absent field keeps its initial value; one that is present with a wrong type
// throws.
BuildInfo BuildInfo::Parse(const std::string& text) {
  nlohmann::ordered_json doc;
  try {
    doc = nlohmann::ordered_json::parse(text);
  } catch (const std::exception& e) {
    throw std::invalid_argument(std::string("update.json: ") + e.what());
  }
  if (!doc.is_object()) throw std::invalid_argument("update.json: not an object");
  BuildInfo info;
  if (auto it = doc.find("version"); it != doc.end()) {
    int64_t v = 0;
    if (it->is_number_integer()) {
      // An unsigned value above INT32_MAX becomes INT32_MAX + 1, which the range check below
      // rejects. Converted directly, 18446744073709551615 would turn into -1 and pass.
      v = it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT32_MAX) ? int64_t{INT32_MAX} + 1
                                                                                             : it->get<int64_t>();
    } else if (it->is_string()) {
      const std::string& s = it->get_ref<const std::string&>();
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      // The text must be a number to its end: "12" is accepted, "12 " and "1.0" are not.
      if (ec != std::errc() || end != s.data() + s.size()) throw std::invalid_argument("update.json: bad version");
    } else {
      throw std::invalid_argument("update.json: bad version");
    }
    // Catches values that fit 64 bits but not 32, such as the text "3000000000".
    if (v < INT32_MIN || v > INT32_MAX) throw std::invalid_argument("update.json: version out of range");
    info.version = static_cast<int32_t>(v);
  }
  if (auto it = doc.find("appversion"); it != doc.end()) {
    if (!it->is_string()) throw std::invalid_argument("update.json: bad appversion");
    info.appversion = it->get<std::string>();
    if (!info.appversion.empty()) {
      for (auto seg : SplitDots(info.appversion)) {
        // "1.2b" and "1..2" are refused here, so CompareVersion's reading of bad segments as 0
        // does not hide a malformed document.
        if (!Segment(seg)) throw std::invalid_argument("update.json: appversion " + info.appversion);
      }
    }
  }
  return info;
}

void ResourceMgr::Init(const LaunchCallback& callback) {
  State& s = S();
  // A failed launch leaves initStarted set, so another Init does nothing until Release has cleared
  // it.
  if (s.isInited || s.initStarted) return;
  s.initStarted = true;
  s.initCoroutine = CoroutineMgr::StartInternal(ProcessInit(callback));
}

Engine::FrameTask ResourceMgr::ProcessInit(LaunchCallback callback) {
  // Shared, because the settings callback holds a copy of the wrapper and can run after this task
  // has ended.
  auto stopped = std::make_shared<bool>(false);
  LaunchCallback wrapper = [stopped, callback](GameLaunchResult result) {
    // Any reported result ends the chain at the next check below, whichever step reported it.
    if (result != GameLaunchResult::None) *stopped = true;
    Report(callback, result);
  };
  co_yield PrepareDataPath(wrapper);
  if (*stopped) co_return;
  co_yield AssetBundleMgr::Init(wrapper);
  if (*stopped) co_return;
  co_yield LoadSettings(wrapper);
}

Engine::FrameTask ResourceMgr::PrepareDataPath(LaunchCallback callback) {
  using D = ResourceDefine;
  co_yield nullptr;
  // Without a persistent data folder there is no update tree to prepare; its names
  // would otherwise point at the file-system root.
  const bool haveTree = !D::UPDATE_FOLDER.empty();
  if (haveTree) {
    IOUtils::CreateFolder(D::SCRIPT_UPDATE_FOLDER);
    IOUtils::CreateFolder(D::INFO_UPDATE_FOLDER);
    IOUtils::CreateFolder(D::TEMP_FOLDER);
    IOUtils::CreateFolder(D::UPDATE_COM_FOLDER);
  }
  std::optional<BuildInfo> build;
  auto buildText = IOUtils::GetTextAsset(D::INFO_BUILD_FOLDER + D::APP_FILE_NAME);
  if (!buildText || buildText->empty()) {
    // The update document is still read after this, so the callback can receive
    // UpdateJsonParseError as a second result.
    Report(callback, GameLaunchResult::BuildJsonNotFound);
  } else {
    try {
      build = BuildInfo::Parse(*buildText);
      Engine::Log::Info("buildInfo: version = " + std::to_string(build->version) +
                        " appversion = " + build->appversion);
    } catch (const std::exception& e) {
      Engine::Log::Error(e.what());
      Report(callback, GameLaunchResult::BuildJsonParseError);
    }
  }
  if (!haveTree) co_return;
  auto updateText = IOUtils::GetTextAsset(D::INFO_UPDATE_FOLDER + D::APP_FILE_NAME);
  if (!updateText || updateText->empty()) {
    // A missing or empty update document leads to a reseed, which is also how an interrupted one
    // is repeated; without a readable build document there is nothing to seed from.
    if (!build) co_return;
  } else {
    BuildInfo updated;
    try {
      updated = BuildInfo::Parse(*updateText);
      Engine::Log::Info("updateInfo: version = " + std::to_string(updated.version) +
                        " appversion = " + updated.appversion);
    } catch (const std::exception& e) {
      Engine::Log::Error(e.what());
      Report(callback, GameLaunchResult::UpdateJsonParseError);
      // An unreadable update document ends the launch here; it does not trigger a reseed.
      co_return;
    }
    if (!build) co_return;
    // The tree is kept only if it is behind in neither number. With build 5 / "1.2.0", an update
    // tree of 7 / "1.2" stays; 4 / "1.2" is reseeded for its version, and 7 / "1.1" for its
    // application version.
    if (updated.version >= build->version && CompareVersion(build->appversion, updated.appversion) <= 0) co_return;
  }
  if (!Reseed()) Report(callback, GameLaunchResult::PersistPathError);
}

// Gives 1, -1 or 0 by comparing segments as numbers, so "1.10" is newer than "1.9". A segment that
// is not a number counts as 0.
int32_t ResourceMgr::CompareVersion(const std::string& version1, const std::string& version2) {
  const auto a = SplitDots(version1);
  const auto b = SplitDots(version2);
  const size_t shared = std::min(a.size(), b.size());
  for (size_t i = 0; i < shared; ++i) {
    const uint32_t x = Segment(a[i]).value_or(0), y = Segment(b[i]).value_or(0);
    if (x != y) return x > y ? 1 : -1;
  }
  const auto& longer = a.size() > b.size() ? a : b;
  for (size_t i = shared; i < longer.size(); ++i) {
    if (Segment(longer[i]).value_or(0) != 0) return a.size() > b.size() ? 1 : -1;
  }
  return 0;
}

bool ResourceMgr::ParseAssetPath(const std::string& path, std::string& bundleName, std::string& assetName) {
  // Cleared first, so a failed lookup leaves both names empty; LoadAsync and Load ignore the
  // result and rely on that.
  bundleName.clear();
  assetName.clear();
  const State& s = S();
  if (path.empty() || !s.prefabMapper) return false;
  auto it = s.prefabMapper->find(path);
  if (it == s.prefabMapper->end()) return false;
  bundleName = it->second.bundleName;
  assetName = it->second.prefabName;
  return true;
}

void ResourceMgr::Update() { AssetBundleMgr::Update(); }

void ResourceMgr::Release() {
  State& s = S();
  // Raised before anything is torn down: callbacks cancelled further down then see another number
  // and do not report to the launch callback.
  ++s.generation;
  if (s.initCoroutine) CoroutineMgr::StopInternal(s.initCoroutine);
  if (s.settingsCoroutine) CoroutineMgr::StopInternal(s.settingsCoroutine);
  s.initCoroutine = {};
  s.settingsCoroutine = {};
  s.initStarted = false;
  // From here on paths no longer resolve. The language, the bundle switch and the font list are
  // not reset.
  s.prefabMapper.reset();
  ShaderMgr::Clear();
  GlobalCache::Clear();  // what scripts kept goes with the content it came from
  AssetBundleMgr::Release();
  AtlasMgr::Release();
  s.isInited = false;
}

bool ResourceMgr::isInited() { return S().isInited; }
bool ResourceMgr::isInitStarted() { return S().initStarted; }
bool ResourceMgr::useAssetBundle() { return S().useAssetBundle; }
void ResourceMgr::set_useAssetBundle(bool value) { S().useAssetBundle = value; }
const std::string& ResourceMgr::curLang() { return S().curLang; }
const std::vector<FontInfo>& ResourceMgr::fontInfos() { return S().fontInfos; }

// Passes a change on to the atlases only. The font is chosen in UpdateSettings, so a language set
// later does not replace the font settings already installed.
void ResourceMgr::SetLanguage(const std::string& lang) {
  S().curLang = lang;
  AtlasMgr::SetLanguage(lang);
}

namespace {

// Arguments are taken by value because the task outlives the call that started it. The callback is
// invoked unchecked; LoadAsync has already turned away empty ones.
Engine::FrameTask LoadAsyncAsFile(std::string path, LoadCallback callback, LoadArg arg) {
  co_yield CoroutineMgr::s_EndOfFrame;
  const std::string file = path.substr(0, path.find('.'));
  auto request = Engine::BuiltinResources::LoadAsync(file);
  co_yield request;
  AssetObject obj = request->asset();
  callback(path, obj, obj ? LoadErrorCode::None : LoadErrorCode::AssetNotExist, arg);
}

}  // namespace

void ResourceMgr::LoadAsync(const std::string& assetPath, LoadCallback callback, LoadArg arg) {
  // Without a callback nothing is loaded at all, so this cannot serve as a preload.
  if (!callback) return;
  // The callback receives this form of the path: a request for "UI\Main.prefab" is answered as
  // "UI/Main.prefab".
  const std::string path = Slashes(assetPath);
  if (path.empty()) {
    callback(path, nullptr, LoadErrorCode::ArgumentError, arg);
    return;
  }
  if (IsBuiltin(path)) {
    // Without a frame-task host the task would never run: answer now.
    if (!CoroutineMgr::instance()) {
      callback(path, nullptr, LoadErrorCode::NotInit, arg);
      return;
    }
    CoroutineMgr::StartInternal(LoadAsyncAsFile(path, std::move(callback), std::move(arg)));
    return;
  }
  std::string bundleName, assetName;
  // The result is ignored on purpose: an unknown path goes on with empty names, and AssetBundleMgr
  // gives the answer.
  ParseAssetPath(path, bundleName, assetName);
  AssetBundleMgr::LoadAsync(path, bundleName, assetName, std::move(callback), std::move(arg));
}

AssetObject ResourceMgr::Load(const std::string& assetPath, LoadErrorCode& errorCode) {
  const std::string path = Slashes(assetPath);
  if (path.empty()) {
    errorCode = LoadErrorCode::ArgumentError;
    return nullptr;
  }
  // Needs no frame-task host, unlike the asynchronous way, since the object is fetched within this
  // call.
  if (IsBuiltin(path)) {
    AssetObject obj = Engine::BuiltinResources::Load(path.substr(0, path.rfind('.')));
    errorCode = obj ? LoadErrorCode::None : LoadErrorCode::AssetNotExist;
    return obj;
  }
  std::string bundleName, assetName;
  ParseAssetPath(path, bundleName, assetName);
  return AssetBundleMgr::Load(bundleName, assetName, errorCode);
}

void ResourceMgr::LoadAllAsync(const std::string& bundleName, LoadArrayCallback callback, LoadArg arg) {
  if (!callback) return;
  // The bundle name is used as given: no slashes are converted and the catalog is not consulted.
  if (bundleName.empty()) {
    callback(bundleName, nullptr, nullptr, LoadErrorCode::ArgumentError, arg);
    return;
  }
  if (!S().useAssetBundle) {
    callback(bundleName, nullptr, nullptr, LoadErrorCode::BundleNotExist, arg);
    return;
  }
  AssetBundleMgr::LoadAllAsync(bundleName, std::move(callback), std::move(arg));
}

void ResourceMgr::LoadAll(const std::string& bundleName, AssetNames& assetNames, AssetObjects& assetObjs,
                          LoadErrorCode& errorCode) {
  if (bundleName.empty()) {
    // Both arrays are reset on the early exits, so the caller does not keep results of a previous
    // call.
    assetNames = nullptr;
    assetObjs = nullptr;
    errorCode = LoadErrorCode::ArgumentError;
    return;
  }
  if (!S().useAssetBundle) {
    assetNames = nullptr;
    assetObjs = nullptr;
    errorCode = LoadErrorCode::BundleNotExist;
    return;
  }
  AssetBundleMgr::LoadAll(bundleName, assetNames, assetObjs, errorCode);
}

void ResourceMgr::CancelLoadAsync(const std::string& assetPath) {
  const std::string path = Slashes(assetPath);
  // Built-in loads cannot be cancelled; they run to their end and still call back.
  if (path.empty() || IsBuiltin(path)) return;
  std::string bundleName, assetName;
  // An unknown path, or a call before the catalog is there, cancels nothing.
  if (ParseAssetPath(path, bundleName, assetName)) AssetBundleMgr::CancelLoadAsync(bundleName, assetName);
}

}  // namespace QuonCore::Resource
