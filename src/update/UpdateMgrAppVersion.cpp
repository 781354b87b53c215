// The application version check of UpdateMgr.
#include <charconv>

#include "AppUpdateView.h"
#include "QuonSettings.h"
#include "UpdateMgr.h"
#include "UpdateMgrState.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "network/HttpMgr.h"

using namespace UpdateMgrDetail;

namespace {

// Gives part i as a number. A part past the end counts as 0, so "1.2" and "1.2.0" compare as
// equal.
int64_t VersionPart(const std::vector<std::string>& parts, size_t i) {
  if (i >= parts.size()) return 0;
  int64_t value = 0;
  const std::string& p = parts[i];
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
  // The whole part must parse: "3b", an empty part and a number too big for int64_t all count as
  // 0.
  return ec == std::errc() && end == p.data() + p.size() ? value : 0;
}

// Splits at each dot, keeping empty parts. The result has at least one element, since the text
// after the last dot is added even when empty.
std::vector<std::string> Parts(const std::string& version) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = version.find('.', start)) != std::string::npos; start = at + 1) {
    parts.push_back(version.substr(start, at - start));
  }
  parts.push_back(version.substr(start));
  return parts;
}

}  // namespace

// True when the running application is at or above sVer1; the first differing part decides. With
// sVer1 "1.10.0" and ours "1.9.5", the first parts tie, then 10 > 9 gives false, where a text
// comparison would say otherwise. Development mode passes without comparing.
bool UpdateMgr::AboveAppVersion(const std::string& sVer1, bool bUnequal) {
  if (IsDev()) return true;
  const auto theirs = Parts(sVer1);
  const auto ours = Parts(GetAppVersion(0));
  for (size_t i = 0; i < std::max(theirs.size(), ours.size()); ++i) {
    const int64_t a = VersionPart(theirs, i), b = VersionPart(ours, i);
    if (a < b) return true;
    if (a > b) return false;
  }
  // All parts are equal here: that passes by default, and fails when bUnequal asks for a strictly
  // higher version.
  return !bUnequal;
}

std::vector<std::string> UpdateMgr::GetAppInfoUrls() {
  return {Format(
      "{0}?packageName={1}&&appVersion={2}&&gameFlag={3}",
      {S().remoteConfig.urlappinfo, Engine::Application::identifier(), GetAppVersion(0), QuonSettings::PRODUCT_CODE})};
}

void UpdateMgr::CheckAppUpdate(std::function<void()> callback) {
  // A configuration without "appversionforce" compares as the empty text, which any
  // version with a non-zero part is above.
  if (AboveAppVersion(S().remoteConfig.appversionforce, false)) {
    if (callback) callback();
    return;
  }
  auto urls = GetAppInfoUrls();
  // Copied before urls is moved into the request, because the failure log still needs the address.
  const std::string url = urls.front();
  Assets::Source::Utility::HttpMgr::httpMgrInstance().Get(
      std::move(urls),
      Guard([url, callback](bool succ, const std::optional<std::vector<uint8_t>>& data,
                            const std::optional<std::string>& msg) {
        if (!succ) {
          Engine::Log::Error(Format("无法获取appinfo{0}，原因：{1}", {url, msg.value_or("")}));
          // A failed request doesn't hold up the launch; only a readable answer can stop it.
          if (callback) callback();
          return;
        }
        // A missing body becomes empty text, which fails to parse in onAppUpdate and so also lets
        // the launch go on.
        onAppUpdate(true, data ? std::string(data->begin(), data->end()) : std::string(), callback);
      }),
      10);
}

void UpdateMgr::onAppUpdate(bool suc, const std::optional<std::string>& appinfojson, std::function<void()> callback) {
  bool goOn = true;
  std::string updateDesc, downUrl;
  if (suc && appinfojson) {
    try {
      const Json doc = Json::parse(*appinfojson);
      (void)doc.value("msg", Json());
      // A code that isn't a number throws and ends in the catch below; a missing one becomes 0,
      // which isn't accepted.
      const int64_t code = doc.contains("code") ? doc.at("code").get<int64_t>() : 0;
      auto data = doc.find("data");
      if (data != doc.end() && data->is_object() && code == 10000) {
        const std::string latest =
            data->contains("latestAppVersion") ? data->at("latestAppVersion").get<std::string>() : "0.0.0";
        if (auto it = data->find("updateDesc"); it != data->end() && it->is_string())
          updateDesc = it->get<std::string>();
        if (auto it = data->find("downUrl"); it != data->end() && it->is_string()) downUrl = it->get<std::string>();
        // Having exactly the latest version is enough to go on.
        goOn = AboveAppVersion(latest, false);
      }
    } catch (const std::exception& e) {
      Engine::Log::Error(std::string("[updatemgr]application information cannot be read: ") + e.what());
      goOn = true;
    }
  }
  if (goOn) {
    if (callback) callback();
    return;
  }
  // The installed package is no longer accepted: the launch stops here, and the player
  // is told where to get the new one.
  Engine::Log::Warning("[updatemgr]a newer application is required: " + downUrl);
  // The callback isn't run on this path, so nothing waiting on it continues.
  if (AppUpdateView* view = AppUpdateView::ShowView()) view->SetMessage("更新", updateDesc, downUrl);
}
