// The patch half of UpdateMgr: patch list, downloads, MD5 check, unpack and install.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "AssetBundleUpdateMgr.h"
#include "GameLoading.h"
#include "NotifyView.h"
#include "UpdateMgr.h"
#include "UpdateMgrState.h"
#include "core/MD5.h"
#include "engine/Log.h"
#include "network/HttpMgr.h"
#include "storage/DataYfs.h"
#include "storage/IOUtils.h"
#include "storage/YfsPacker.h"

using QuonCore::Resource::DataYfs;
using QuonCore::Resource::ResourceOperationError;
using QuonCore::Util::IOUtils;
using namespace UpdateMgrDetail;
namespace fs = std::filesystem;

namespace {

std::optional<int32_t> ParseInt(const std::string& text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int32_t PackageSize(const Json& value) {
  if (value.is_number()) return ParseInt(value.dump()).value_or(0);
  if (value.is_string()) return ParseInt(value.get<std::string>()).value_or(0);
  return 0;
}

std::string DownloadTip() {
  return Format("补丁下载({0}/{1})", {std::to_string(S().downloadIndex + 1), std::to_string(S().patchPkgs.size())});
}

std::string InstallTip() {
  return Format("补丁安装({0}/{1})",
                {std::to_string(S().installPatchIndex + 1), std::to_string(S().readyInstallList.size())});
}

// The last path segment of the address, without query or fragment; a segment that is
// not a plain file name gets a name from the version instead.
std::string LocalFileName(const PatchPkg& pkg) {
  std::string url = pkg.url.substr(0, pkg.url.find_first_of("?#"));
  std::string name = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos) {
    name = "patch_" + std::to_string(pkg.patchversion) + ".zip";
  }
  return name;
}

bool Inside(const fs::path& root, const fs::path& path) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Every file below `from` to the same place below `to`, each through a temporary file
// and a rename so that no file is ever left half written. Files that fail alone are
// logged; a link or a name leading outside `to` refuses the whole package.
bool CopyPatchFiles(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(from, ec))) {
    Engine::Log::Error("[updatemgr]no unpacked patch at " + from);
    return false;
  }
  fs::create_directories(to, ec);
  const fs::path root = fs::weakly_canonical(to, ec);
  if (ec) {
    Engine::Log::Error("[updatemgr]cannot resolve " + to + ": " + ec.message());
    return false;
  }
  bool hooked = false;
  try {
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
      const auto status = it->symlink_status();
      if (fs::is_directory(status)) continue;
      const std::string rel = fs::relative(it->path(), from).generic_string();
      std::string why;
      if (fs::is_symlink(status) || !fs::is_regular_file(status)) {
        Engine::Log::Error("[updatemgr]refusing patch entry " + rel + ": not a plain file");
        return false;
      }
      if (!QuonCore::Resource::YfsPacker::IsSafeName(rel, why)) {
        Engine::Log::Error("[updatemgr]refusing patch entry " + rel + ": " + why);
        return false;
      }
      const fs::path target = fs::path(to) / rel;
      fs::create_directories(target.parent_path(), ec);
      const fs::path resolved = fs::weakly_canonical(target, ec);
      if (ec || !Inside(root, resolved)) {
        Engine::Log::Error("[updatemgr]refusing patch entry " + rel + ": it leads outside " + to);
        return false;
      }
      auto bytes = IOUtils::GetBinaryAsset(it->path().string());
      if (!bytes || !WriteFileAtomic(resolved.string(), *bytes)) {
        Engine::Log::Error("CopyFile Error " + it->path().string() + " " + target.string());
        continue;
      }
      if (!hooked) {
        hooked = true;
        Hook("copy");
      }
    }
  } catch (const std::exception& e) {
    Engine::Log::Error(Format("CopyDirectory {0} {1} Error {2}", {from, to, e.what()}));
    return false;
  }
  return true;
}

bool CopyAtomic(const std::string& from, const std::string& to) {
  auto bytes = IOUtils::GetBinaryAsset(from);
  if (!bytes) {
    Engine::Log::Error("[updatemgr]cannot read " + from);
    return false;
  }
  return WriteFileAtomic(to, *bytes);
}

// Names of the temporary files WriteFileReplacing leaves beside `name` when cut short.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  const std::string prefix = "." + name + ".";
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.size() == prefix.size() + 6 && file.starts_with(prefix)) {
      Engine::Log::Warning("[updatemgr]removing the leftover " + entry.path().string());
      fs::remove(entry.path(), ec);
    }
  }
}

bool ArchiveLoads(const std::string& path) {
  auto bytes = IOUtils::GetBinaryAsset(path);
  return bytes && DataYfs::Load(*bytes) != nullptr;
}

}  // namespace

void UpdateMgr::OnFetchPatchInfoConfig(bool succ, const std::optional<std::string>& patchInfoJson) {
  if (!succ || !patchInfoJson) {
    ShowQuitDialog("异常", "获取补丁信息失败，请检查网络状况");
    return;
  }
  Engine::Log::Info(*patchInfoJson);
  State& s = S();
  s.patchPkgs = GenPatchPkgList(s.localConfig.versionOrZero(), *patchInfoJson);
  if (s.patchPkgs.empty()) {
    s.bNeedReloadRes = false;
    PatchUpdateDone();
    return;
  }
  IOUtils::Delete(PatchDownloadFolder());
  s.downloadIndex = 0;
  s.down_State = Down_State::Downing;
  s.pkgSizes.clear();
  s.totalDownLoadSize = 0;
  for (const auto& pkg : s.patchPkgs) {
    s.pkgSizes.push_back(pkg.size);
    s.totalDownLoadSize += pkg.size;
  }
  s.totalUnzipSize = s.totalDownLoadSize;
  s.progressCurValue = 0;
  StartLoadProgress(0, static_cast<float>(s.patchPkgs.front().size), 0, DownloadTip());
  CheckDownload();
}

std::vector<PatchPkg> UpdateMgr::GenPatchPkgList(int32_t version, const std::string& patchInfoJson) {
  Json doc = Json::parse(patchInfoJson, nullptr, false);
  const bool isObject = !doc.is_discarded() && doc.is_object();
  auto product = isObject ? doc.find("product") : doc.end();
  // A list without a product code cannot prove it belongs to this game.
  if (!isObject || product == doc.end() || !product->is_string() ||
      product->get<std::string>() != S().localConfig.product) {
    ShowQuitDialog("下载失败", "验证产品编号失败, 请更换稳定网络后重新下载");
    return {};
  }
  std::vector<PatchPkg> list;
  auto info = doc.find("patchinfo");
  if (info == doc.end() || !info->is_object()) return list;
  auto table = info->find(GetPatchInfoKey());
  if (table == info->end() || !table->is_object()) return list;
  for (const auto& [key, value] : table->items()) {
    auto number = ParseInt(key);
    if (!number) {
      Engine::Log::Warning("[updatemgr]patch key is not a version: " + key);
      continue;
    }
    if (*number <= version) continue;
    if (!value.is_object()) {
      Engine::Log::Error("[updatemgr]patch " + key + " is not an object; skipped");
      continue;
    }
    PatchPkg pkg;
    pkg.patchversion = *number;
    if (auto it = value.find("url"); it != value.end() && it->is_string()) pkg.url = it->get<std::string>();
    if (auto it = value.find("size"); it != value.end()) pkg.size = PackageSize(*it);
    if (auto it = value.find("md5"); it != value.end() && it->is_string()) pkg.md5 = it->get<std::string>();
    list.push_back(std::move(pkg));
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const PatchPkg& a, const PatchPkg& b) { return a.patchversion < b.patchversion; });
  return list;
}

namespace {

Engine::FrameTask WaitThenInstall() {
  // A hair below 100%: the animation holds once it is within 0.01 of its stop value.
  co_yield Engine::WaitUntil{[] { return S().progressCurValue >= S().progressToValue - 0.01f; }};
  S().progressCurValue = 0;
  UpdateMgr::UnzipPatchPkg();
}

}  // namespace

void UpdateMgr::CheckDownload() {
  State& s = S();
  if (s.downloadIndex < static_cast<int32_t>(s.patchPkgs.size())) {
    s.progressCurValue = 0;
    DownloadPatchPkg(s.patchPkgs[static_cast<size_t>(s.downloadIndex)], PatchDownloadFolder());
    return;
  }
  s.down_State = Down_State::Done;
  StartTask(WaitThenInstall());
}

void UpdateMgr::DownloadPatchPkg(const PatchPkg& patchPkg, const std::string& savePath) {
  const std::string localPath = savePath + "/" + LocalFileName(patchPkg);
  auto urls = GenHttpUrls(patchPkg.url).value_or(std::vector<std::string>{});
  Engine::Log::Info(Format("DownloadPatchPkg---{0}------{1}---", {localPath, urls.empty() ? "" : urls.front()}));
  IOUtils::CreateFolder(savePath);
  Assets::Source::Utility::HttpMgr::httpMgrInstance().DownLoad(
      std::move(urls),
      Guard([patchPkg, savePath, localPath](bool succ, const std::optional<std::vector<uint8_t>>&,
                                            const std::optional<std::string>& msg) {
        if (!succ) {
          Engine::Log::Error(Format("无法获取补丁数据{0}，原因：{1}", {patchPkg.url, msg.value_or("")}));
          ShowDialog("下载失败", "获取补丁数据失败", {"重试", "退出"},
                     {[patchPkg, savePath] {
                        DownloadPatchPkg(patchPkg, savePath);
                        NotifyView::CloseView();
                      },
                      QuitApplication});
          return;
        }
        RunNextFrame([patchPkg, localPath] {
          auto md5 = GetMD5FromFile(localPath);
          if (!md5 || *md5 != patchPkg.md5) {
            Engine::Log::Error("[updatemgr]MD5 of " + localPath + " is " + md5.value_or("(none)") + ", expected " +
                               patchPkg.md5);
            ShowQuitDialog("下载失败", "验证MD5失败, 请更换稳定网络后重新下载");
            return;
          }
          S().downloadIndex++;
          S().readyInstallList.emplace_back(localPath, patchPkg.patchversion);
          CheckDownload();
        });
      }),
      localPath, Guard([](int32_t id, int32_t percent) { DownLoadProgress(id, percent); }), -1);
}

void UpdateMgr::DownLoadProgress(int32_t /*id*/, int32_t progress) {
  State& s = S();
  if (s.downloadIndex < 0 || s.downloadIndex >= static_cast<int32_t>(s.patchPkgs.size())) return;
  const float size = static_cast<float>(s.patchPkgs[static_cast<size_t>(s.downloadIndex)].size);
  const float target = static_cast<float>(progress) / 100.0f * size;
  StartLoadProgress((target - s.progressCurValue) / 0.1f, size, target, DownloadTip());
}

void UpdateMgr::UnzipPatchPkg() {
  State& s = S();
  const auto n = static_cast<int32_t>(s.readyInstallList.size());
  if (s.installPatchIndex >= n) {
    StartLoadProgress(2, static_cast<float>(n), static_cast<float>(n),
                      Format("补丁安装({0}/{1})", {std::to_string(n), std::to_string(n)}));
    IOUtils::Delete(PatchDownloadFolder());
    Engine::Log::Info("补丁安装完成");
    PatchUpdateDone();
    return;
  }
  IOUtils::Delete(PatchUnpackFolder());
  s.progressCurValue = 0;
  StartLoadProgress(0, 100, 0, InstallTip());
  const std::string zip = s.readyInstallList[static_cast<size_t>(s.installPatchIndex)].first;
  StartTask(IOUtils::ExtractZipAsync(
      Guard([](ResourceOperationError error, int32_t progress) { UnpackZipProgress(error, progress); }), zip,
      PatchUnpackFolder()));
}

void UpdateMgr::UnpackZipProgress(ResourceOperationError error, int32_t progress) {
  State& s = S();
  StartLoadProgress((static_cast<float>(progress) - s.progressCurValue) / 0.1f, 100, static_cast<float>(progress),
                    InstallTip());
  if (error != ResourceOperationError::None) {
    ShowQuitDialog("解压失败", std::string("解压补丁失败") + QuonCore::Resource::ResourceOperationErrorName(error));
    return;
  }
  // Once per package, however many reports of 100 arrive.
  if (progress >= 100 && s.installStartedFor != s.installPatchIndex) {
    s.installStartedFor = s.installPatchIndex;
    StartTask(InstallPatchPkg(s.installPatchIndex));
  }
}

Engine::FrameTask UpdateMgr::InstallPatchPkg(int32_t installIndex) {
  const uint64_t generation = S().generation;
  const std::string document = GetDocumentPath();
  const std::string unpack = PatchUnpackFolder();
  if (!CopyPatchFiles(unpack, document)) {
    ShowQuitDialog("安装失败", "复制补丁文件失败001");
    co_return;
  }
  co_yield nullptr;
  if (IOUtils::FileExists(PatchYfsPath())) {
    const std::string archive = ScriptArchivePath();
    const std::string backup = ScriptArchiveBackupPath();
    if (!CopyAtomic(archive, backup)) {
      ShowQuitDialog("安装失败", "复制补丁文件失败002");
      co_return;
    }
    Hook("backup");
    co_yield nullptr;
    const int32_t result = MergeYFS(archive, PatchYfsPath());
    if (result == 0) Hook("merge");
    co_yield nullptr;
    if (result != 0) {
      // The merge replaces the archive only when it succeeded; the copy back also covers
      // a result that was written but is not whole.
      CopyAtomic(backup, archive);
      IOUtils::Delete(backup);
      IOUtils::Delete(PatchYfsPath());
      ShowQuitDialog("安装失败", Format("合并数据失败({0})", {std::to_string(result)}));
      co_return;
    }
    IOUtils::Delete(backup);
    IOUtils::Delete(PatchYfsPath());
    co_yield nullptr;
  }
  if (IsMini() && IOUtils::FileExists(PatchDiffListPath())) {
    QuonCore::Resource::AssetBundleUpdateMgr::UpdateLocalABListFromPatch(PatchDiffListPath());
  }
  co_yield nullptr;
  IOUtils::Delete(unpack);
  IOUtils::Delete(document + "/patch.yfs");
  co_yield nullptr;
  if (S().generation != generation) co_return;
  Hook("saveversion");
  State& s = S();
  s.localConfig.version = s.readyInstallList[static_cast<size_t>(installIndex)].second;
  if (!SaveLocalInfo()) {
    Engine::Log::Error("[updatemgr]the installed version could not be saved; the package is installed again next time");
  }
  s.bNeedReloadRes = true;
  Engine::Log::Info("安装完成------" + std::to_string(s.installPatchIndex));
  s.installPatchIndex++;
  RunNextFrame([] { UnzipPatchPkg(); });
}

int32_t UpdateMgr::MergeYFS(const std::string& fullPath, const std::string& patchPath) {
  if (fullPath.empty() || patchPath.empty()) return 1;
  auto full = IOUtils::GetBinaryAsset(fullPath);
  auto patch = IOUtils::GetBinaryAsset(patchPath);
  if (!full || !patch) return 1;
  try {
    return DataYfs::Merge(fullPath, &*full, &*patch);
  } catch (const std::exception& e) {
    Engine::Log::Error(std::string("[updatemgr]merge failed: ") + e.what());
    return DataYfs::MERGE_WRITE_FAILED;
  }
}

std::optional<std::string> UpdateMgr::GetMD5FromFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  auto bytes = IOUtils::GetBinaryAsset(path);
  if (!bytes) return std::nullopt;
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : QuonCore::MD5::Compute(*bytes)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

void UpdateMgr::RecoverInterruptedInstall() {
  if (GetDocumentPath().empty()) return;
  const std::string archive = ScriptArchivePath();
  const std::string backup = ScriptArchiveBackupPath();
  // The backup is renamed into place only once complete, so it is always a whole copy
  // of the archive as it was before the interrupted install.
  if (IOUtils::FileExists(backup)) {
    if (!ArchiveLoads(archive)) {
      Engine::Log::Warning("[updatemgr]restoring " + archive + " from its backup after an interrupted install");
      if (!CopyAtomic(backup, archive)) return;  // keep the backup for the next try
    }
    IOUtils::Delete(backup);
  }
  const std::string scripts = fs::path(archive).parent_path().string();
  RemoveStaleTemporaries(scripts, "data.yfs");
  RemoveStaleTemporaries(scripts, "data.yfs.bak");
  RemoveStaleTemporaries(fs::path(LocalConfigPath()).parent_path().string(), "update.json");
  IOUtils::Delete(GetDocumentPath() + "/patch.yfs");
  IOUtils::Delete(PatchUnpackFolder());
}
