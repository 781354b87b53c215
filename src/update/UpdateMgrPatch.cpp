// The patch half of UpdateMgr: patch list, downloads, MD5 check, unpack and install.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "AssetBundleUpdateMgr.h"
#include "GameLoading.h"
#include "NotifyView.h"
#include "PatchSignature.h"
#include "UpdateMgr.h"
#include "UpdateMgrState.h"
#include "core/IThreadTask.h"
#include "core/MD5.h"
#include "core/ThreadMgr.h"
#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"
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

std::string UpperHex(const std::vector<uint8_t>& bytes) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string DownloadTip() {
  return Format("补丁下载({0}/{1})", {std::to_string(S().downloadIndex + 1), std::to_string(S().patchPkgs.size())});
}

std::string InstallTip() {
  return Format("补丁安装({0}/{1})",
                {std::to_string(S().installPatchIndex + 1), std::to_string(S().readyInstallList.size())});
}

// Longest address segment kept in a local name: with the name's prefix and the download's
// suffixes (".tmp", the web layer's ".PID-N.part") it stays well within the 255 bytes of a
// file name.
constexpr size_t kMaxSegment = 128;

// "v" + the package's version + "_" + its place in the list + "_" + the last path segment
// of the address, without query or fragment. The version lets a later start tell a package
// already installed; the place keeps apart addresses that end alike (/v6/patch.zip,
// /v7/patch.zip). A segment that is not a plain file name, or too long for one, is
// replaced by a name made from the version.
std::string LocalFileName(const PatchPkg& pkg, int32_t index) {
  std::string url = pkg.url.substr(0, pkg.url.find_first_of("?#"));
  std::string name = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("\\\0", 2)) != std::string::npos ||
      name.size() > kMaxSegment) {
    name = "patch_" + std::to_string(pkg.patchversion) + ".zip";
  }
  return "v" + std::to_string(pkg.patchversion) + "_" + std::to_string(index + 1) + "_" + name;
}

// The version a package file of the download folder brings, read from its local name.
std::optional<int32_t> PackageVersion(const std::string& fileName) {
  if (!fileName.starts_with('v')) return std::nullopt;
  int32_t version = 0;
  const char* end = fileName.data() + fileName.size();
  auto [next, ec] = std::from_chars(fileName.data() + 1, end, version);
  if (ec != std::errc() || next == fileName.data() + 1 || next == end || *next != '_') return std::nullopt;
  return version;
}

bool Inside(const fs::path& root, const fs::path& path) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Every file below `from` to the same place below `to`. Each is first written beside
// its target; only when all of them are complete are they renamed into place, so a
// copy that fails (a full disk) leaves every target as it was. A link or a name leading
// outside `to` refuses the whole package. False with the reason in `error`.
bool CopyPatchFiles(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(from, ec))) {
    error = "no unpacked patch at " + from;
    return false;
  }
  fs::create_directories(to, ec);
  const fs::path root = fs::weakly_canonical(to, ec);
  if (ec) {
    error = "cannot resolve " + to + ": " + ec.message();
    return false;
  }
  // The client's own files: the archive's backup, the update configuration and the
  // local content list are written by the client alone; a package must not replace them.
  std::vector<fs::path> own;
  for (const std::string& path : {UpdateMgr::ScriptArchiveBackupPath(), UpdateMgr::LocalConfigPath(),
                                  QuonCore::Resource::AssetBundleUpdateMgr::LocalFile()}) {
    own.push_back(fs::weakly_canonical(path, ec));
  }
  Engine::AtomicFileBatch staged;  // its temporaries go with it unless committed
  try {
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
      const auto status = it->symlink_status();
      if (fs::is_directory(status)) continue;
      const std::string rel = fs::relative(it->path(), from).generic_string();
      std::string why;
      if (fs::is_symlink(status) || !fs::is_regular_file(status)) {
        error = "refusing patch entry " + rel + ": not a plain file";
        return false;
      }
      if (!QuonCore::Resource::YfsPacker::IsSafeName(rel, why)) {
        error = "refusing patch entry " + rel + ": " + why;
        return false;
      }
      const fs::path target = fs::path(to) / rel;
      fs::create_directories(target.parent_path(), ec);
      const fs::path resolved = fs::weakly_canonical(target, ec);
      if (ec || !Inside(root, resolved)) {
        error = "refusing patch entry " + rel + ": it leads outside " + to;
        return false;
      }
      if (std::find(own.begin(), own.end(), resolved) != own.end()) {
        Engine::Log::Warning("[updatemgr]patch entry " + rel + " is skipped: the client writes that file itself");
        continue;
      }
      bool written = staged.Open(resolved, error);
      written = written && IOUtils::ReadInPieces(it->path().string(), [&](const uint8_t* data, size_t length) {
                  return staged.Append(std::span(data, length), error);
                });
      if (!written || !staged.Close(error)) {
        if (error.empty()) error = "cannot read " + it->path().string();
        error = "cannot copy " + rel + ": " + error;
        return false;
      }
      if (staged.size() == 1) Hook("copy");
    }
  } catch (const std::exception& e) {
    error = Format("CopyDirectory {0} {1} Error {2}", {from, to, e.what()});
    return false;
  }
  return staged.Commit(error);
}

// Whether a write failed because the file system is full.
bool DiskFull(const std::string& error) {
  return error.find(std::strerror(ENOSPC)) != std::string::npos ||
         error.find(std::strerror(EDQUOT)) != std::string::npos;
}

constexpr uint64_t kMiB = 1024 * 1024;

// Saturating: a forged size near 2^64 must not wrap to a small need.
uint64_t Add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Free bytes where the update writes; none when unknown.
std::optional<uint64_t> FreeBytes() {
  if (S().freeSpace) return S().freeSpace(UpdateMgr::GetDocumentPath());
  std::error_code ec;
  const auto space = fs::space(UpdateMgr::GetDocumentPath(), ec);
  return ec ? std::nullopt : std::optional<uint64_t>(space.available);
}

// A full disk is named as such: no retry of a download or an unpack can mend it.
void ShowNoSpaceDialog(uint64_t needed) {
  const uint64_t mib = needed / kMiB + 1;
  ShowQuitDialog("安装失败", Format("存储空间不足, 安装补丁需要{0}MB可用空间", {std::to_string(mib)}));
}

// Room for the unpacked files, their copies (each written beside its target before it
// replaces it), and the archive's backup and merged copy; none when the zip cannot be
// read.
std::optional<uint64_t> InstallNeeds(const std::string& zip) {
  const auto unpacked = IOUtils::ZipUnpackedSize(zip);
  if (!unpacked) return std::nullopt;
  std::error_code ec;
  const auto archive = fs::file_size(UpdateMgr::ScriptArchivePath(), ec);
  const uint64_t archiveBytes = ec ? 0 : archive;
  return Add(Add(Add(*unpacked, *unpacked), Add(archiveBytes, archiveBytes)), kMiB);
}

// False after the dialog when `needed` bytes are not free (true when that is unknown:
// the writes then report a full disk themselves).
bool EnoughSpace(uint64_t needed, const std::string& what) {
  const auto free = FreeBytes();
  if (!free || *free >= needed) return true;
  Engine::Log::Error("[updatemgr]" + what + " needs " + std::to_string(needed) + " free bytes; " +
                     std::to_string(*free) + " are free");
  ShowNoSpaceDialog(needed);
  return false;
}

bool EnoughSpaceFor(const std::string& zip) {
  const auto needed = InstallNeeds(zip);
  if (!needed) {
    ShowQuitDialog("解压失败", std::string("解压补丁失败") + QuonCore::Resource::ResourceOperationErrorName(
                                                                 ResourceOperationError::FileOpenError));
    return false;
  }
  return EnoughSpace(*needed, zip);
}

bool CopyAtomic(const std::string& from, const std::string& to) {
  std::string error;
  if (!Engine::CopyFileReplacing(from, to, error)) {
    Engine::Log::Error("[updatemgr]cannot copy " + from + " to " + to + ": " + error);
    return false;
  }
  return true;
}

// "TARGET.tmp" (HttpMgr's download file) or "TARGET.tmp.PID-N.part" (the web layer's
// file beside it): TARGET; none for any other name.
std::optional<std::string> DownloadTarget(const std::string& name) {
  auto digits = [](std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  const size_t tmp = name.rfind(".tmp");
  if (tmp == std::string::npos || tmp == 0) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(tmp + 4);
  if (!rest.empty()) {
    if (!rest.starts_with(".") || !rest.ends_with(".part")) return std::nullopt;
    const std::string_view serial = rest.substr(1, rest.size() - 6);
    const size_t dash = serial.find('-');
    if (dash == std::string_view::npos || !digits(serial.substr(0, dash)) || !digits(serial.substr(dash + 1))) {
      return std::nullopt;
    }
  }
  return name.substr(0, tmp);
}

// Removes the temporary files the client's own writers leave when the process dies:
// the replace-by-rename writer's (".quon~NAME.XXXXXX.quontmp", beside any file an install
// writes, anywhere in the document folder) and the download files of the patch folder and
// of the launch video. Files of any other name are the game's and are kept, hidden or not.
void RemoveStaleTemporaries() {
  std::error_code ec;
  const fs::path downloads = fs::path(UpdateMgr::PatchDownloadFolder()).lexically_normal();
  const fs::path video = fs::path(UpdateMgr::LaunchVideoPath()).lexically_normal();
  fs::recursive_directory_iterator it(UpdateMgr::GetDocumentPath(), fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    const auto target = DownloadTarget(name);
    const fs::path folder = path.parent_path().lexically_normal();
    const bool download =
        target && (folder == downloads || (folder == video.parent_path() && *target == video.filename()));
    if (!download && !Engine::IsReplacingTemporaryName(name)) continue;
    Engine::Log::Warning("[updatemgr]removing the leftover " + path.string());
    fs::remove(path, typeError);
  }
}

// Packages of the download folder whose version is installed are of no further use: a
// kill after the last install saved its version would otherwise leave them on disk until
// the next update. Packages of later versions, and files of other names, are kept.
void RemoveInstalledPackages() {
  const auto text = IOUtils::GetTextAsset(UpdateMgr::LocalConfigPath());
  const auto local = text ? UpdateJSON::Parse(*text) : std::nullopt;
  if (!local || !local->version) return;
  const fs::path folder = UpdateMgr::PatchDownloadFolder();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const auto version = PackageVersion(it->path().filename().string());
    if (!version || *version > *local->version) continue;
    Engine::Log::Info("[updatemgr]removing " + it->path().string() + ": version " + std::to_string(*version) +
                      " is installed");
    fs::remove(it->path(), typeError);
  }
  if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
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
  // Each package is made from the version before it: a gap would install a content mix
  // that no publisher built.
  int32_t expected = s.localConfig.versionOrZero();
  for (const PatchPkg& pkg : s.patchPkgs) {
    if (pkg.patchversion == ++expected) continue;
    Engine::Log::Error("[updatemgr]the patch list offers version " + std::to_string(pkg.patchversion) +
                       " without version " + std::to_string(expected) + "; refused");
    s.patchPkgs.clear();
    ShowQuitDialog("下载失败", Format("验证补丁列表失败, 缺少版本{0}", {std::to_string(expected)}));
    return;
  }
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
  uint64_t downloads = kMiB;
  for (const auto& pkg : s.patchPkgs) downloads = Add(downloads, static_cast<uint64_t>(std::max(pkg.size, 0)));
  if (!EnoughSpace(downloads, "downloading " + std::to_string(s.patchPkgs.size()) + " patch packages")) return;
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
    if (auto it = value.find("signature"); it != value.end() && it->is_string()) {
      pkg.signature = it->get<std::string>();
    }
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

namespace {

// The digests of a downloaded package, read once in pieces on a worker thread: MD5,
// and SHA-256 when packages are signed.
class PackageDigestTask : public QuonCore::Util::Thread::IThreadTask {
 public:
  using Callback = std::function<void(const std::optional<std::string>& md5, const std::string& sha256)>;
  PackageDigestTask(std::string path, bool withSha256, Callback callback)
      : path_(std::move(path)), withSha256_(withSha256), callback_(std::move(callback)) {}

  void Work(void*) override {
    try {
      QuonCore::MD5 md5;
      std::optional<PatchSignature::Sha256> sha;
      if (withSha256_) sha.emplace();
      const bool read = IOUtils::ReadInPieces(path_, [&](const uint8_t* data, size_t length) {
        if (cancelled_.load(std::memory_order_relaxed)) return false;
        md5.Update(data, length);
        if (sha) sha->Update(data, length);
        return true;
      });
      if (read) {
        md5_ = UpperHex(md5.Final());
        if (sha) sha256_ = sha->FinalHex();
      }
    } catch (const std::exception& e) {
      Engine::Log::Error("[updatemgr]cannot digest " + path_ + ": " + e.what());
      md5_.reset();
    }
    done_.store(true, std::memory_order_release);
  }
  void Cancel() override { cancelled_.store(true, std::memory_order_relaxed); }
  void Finish() override { callback_(md5_, sha256_); }
  bool IsDone() override { return done_.load(std::memory_order_acquire); }

 private:
  std::string path_;
  bool withSha256_;
  Callback callback_;
  std::optional<std::string> md5_;
  std::string sha256_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
};

// The downloaded package's MD5 (and, in a build with publisher keys, its signature),
// computed on a worker thread; the download loop goes on when both are right.
void CheckPackage(const PatchPkg& patchPkg, const std::string& localPath) {
  const auto keys = PatchSignature::PublisherKeys();
  // The version this package will be installed on top of.
  const int32_t base = S().downloadIndex == 0 ? S().localConfig.versionOrZero()
                                              : S().patchPkgs[static_cast<size_t>(S().downloadIndex - 1)].patchversion;
  QuonCore::Util::Thread::ThreadMgr::Run(std::make_shared<PackageDigestTask>(
      localPath, !keys.empty(),
      Guard([patchPkg, localPath, keys, base](const std::optional<std::string>& md5, const std::string& sha256) {
        if (!md5 || *md5 != patchPkg.md5) {
          Engine::Log::Error("[updatemgr]MD5 of " + localPath + " is " + md5.value_or("(none)") + ", expected " +
                             patchPkg.md5);
          ShowQuitDialog("下载失败", "验证MD5失败, 请更换稳定网络后重新下载");
          return;
        }
        if (!keys.empty() && !PatchSignature::Verify(keys, PatchSignature::Message(patchPkg.patchversion, base, sha256),
                                                     patchPkg.signature)) {
          Engine::Log::Error("[updatemgr]" + localPath +
                             (patchPkg.signature.empty() ? " is not signed" : " has a bad signature") + "; refused");
          ShowQuitDialog("下载失败", "验证签名失败, 请更换稳定网络后重新下载");
          return;
        }
        S().downloadIndex++;
        S().readyInstallList.emplace_back(localPath, patchPkg.patchversion);
        UpdateMgr::CheckDownload();
      })));
}

}  // namespace

void UpdateMgr::DownloadPatchPkg(const PatchPkg& patchPkg, const std::string& savePath) {
  const std::string localPath = savePath + "/" + LocalFileName(patchPkg, S().downloadIndex);
  auto urls = GenHttpUrls(patchPkg.url).value_or(std::vector<std::string>{});
  Engine::Log::Info(Format("DownloadPatchPkg---{0}------{1}---", {localPath, urls.empty() ? "" : urls.front()}));
  IOUtils::CreateFolder(savePath);
  Assets::Source::Utility::HttpMgr::httpMgrInstance().DownLoad(
      std::move(urls),
      Guard([patchPkg, savePath, localPath](bool succ, const std::optional<std::vector<uint8_t>>&,
                                            const std::optional<std::string>& msg) {
        if (!succ) {
          Engine::Log::Error(Format("无法获取补丁数据{0}，原因：{1}", {patchPkg.url, msg.value_or("")}));
          if (DiskFull(msg.value_or(""))) {
            ShowNoSpaceDialog(Add(static_cast<uint64_t>(std::max(patchPkg.size, 0)), kMiB));
            return;
          }
          ShowDialog("下载失败", "获取补丁数据失败", {"重试", "退出"},
                     {[patchPkg, savePath] {
                        DownloadPatchPkg(patchPkg, savePath);
                        NotifyView::CloseView();
                      },
                      QuitApplication});
          return;
        }
        CheckPackage(patchPkg, localPath);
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
  if (!EnoughSpaceFor(zip)) return;
  auto failure = std::make_shared<std::string>();
  StartTask(IOUtils::ExtractZipAsync(Guard([zip, failure](ResourceOperationError error, int32_t progress) {
                                       if (error != ResourceOperationError::None && DiskFull(*failure)) {
                                         // The half-unpacked files only take the room.
                                         IOUtils::Delete(PatchUnpackFolder());
                                         ShowNoSpaceDialog(InstallNeeds(zip).value_or(kMiB));
                                         return;
                                       }
                                       UnpackZipProgress(error, progress);
                                     }),
                                     zip, PatchUnpackFolder(), failure));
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

namespace {

// The archive back in place from its backup (a rename: whole or not at all).
void RestoreArchive(const std::string& archive, const std::string& backup) {
  std::error_code ec;
  fs::rename(backup, archive, ec);
  if (ec) Engine::Log::Error("[updatemgr]cannot restore " + archive + " from " + backup + ": " + ec.message());
}

}  // namespace

Engine::FrameTask UpdateMgr::InstallPatchPkg(int32_t installIndex) {
  const uint64_t generation = S().generation;
  const std::string document = GetDocumentPath();
  const std::string unpack = PatchUnpackFolder();
  const std::string archive = ScriptArchivePath();
  const std::string backup = ScriptArchiveBackupPath();
  const bool merges = IOUtils::FileExists(PatchYfsPath());
  // A package may also ship the archive whole; either way the backup is taken before
  // anything of the package reaches the archive, so it is the last good one.
  const std::string shipped = unpack + "/" + GetOSName() + "/Script/data.yfs";
  const bool touchesArchive = merges || IOUtils::FileExists(shipped);
  const bool backedUp = touchesArchive && (merges || IOUtils::FileExists(archive));
  if (backedUp) {
    if (!CopyAtomic(archive, backup)) {
      ShowQuitDialog("安装失败", "复制补丁文件失败002");
      co_return;
    }
    Hook("backup");
    co_yield nullptr;
  }
  if (std::string error; !CopyPatchFiles(unpack, document, error)) {
    Engine::Log::Error("[updatemgr]" + error);
    if (backedUp) RestoreArchive(archive, backup);
    IOUtils::Delete(unpack);  // the next launch unpacks again
    if (DiskFull(error)) {
      ShowNoSpaceDialog(InstallNeeds(S().readyInstallList[static_cast<size_t>(installIndex)].first).value_or(kMiB));
    } else {
      ShowQuitDialog("安装失败", "复制补丁文件失败001");
    }
    co_return;
  }
  co_yield nullptr;
  if (touchesArchive) {
    int32_t result = merges ? MergeYFS(archive, PatchYfsPath()) : 0;
    if (result == 0) Hook("merge");
    // What the next launch will read must load; else the install is undone.
    if (result == 0 && !ArchiveLoads(archive)) {
      Engine::Log::Error("[updatemgr]" + archive + " does not load after the install");
      result = DataYfs::MERGE_BAD_ARCHIVE;
    }
    co_yield nullptr;
    if (merges) IOUtils::Delete(PatchYfsPath());
    if (result != 0) {
      if (backedUp) {
        RestoreArchive(archive, backup);
      } else {
        IOUtils::Delete(archive);  // there was none before the package
      }
      ShowQuitDialog("安装失败", Format("合并数据失败({0})", {std::to_string(result)}));
      co_return;
    }
    if (backedUp) IOUtils::Delete(backup);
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
  Hook("savedversion");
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
  QuonCore::MD5 md5;
  const bool read = IOUtils::ReadInPieces(path, [&md5](const uint8_t* data, size_t length) {
    md5.Update(data, length);
    return true;
  });
  if (!read) return std::nullopt;
  return UpperHex(md5.Final());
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
  RemoveStaleTemporaries();
  RemoveInstalledPackages();
  IOUtils::Delete(GetDocumentPath() + "/patch.yfs");
  IOUtils::Delete(PatchUnpackFolder());
}
