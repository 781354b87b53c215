#include "EventLogMgr.h"

#include <QuonSettings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "SysApi.h"
#include "core/GlobalDefine.h"
#include "core/MD5.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/SystemInfo.h"
#include "engine/files/AtomicFile.h"
#include "network/HttpMgr.h"
#include "update/UpdateMgr.h"

namespace Game::Utils {
namespace {

// Runs at compile time for the assertion below. It stops at the first character outside 0-9 and
// a-f, so an uppercase digit fails as surely as a string of 31 digits.
constexpr bool IsLowerHex32(const char* s) {
  int n = 0;
  for (; s[n]; ++n)
    if (!((s[n] >= '0' && s[n] <= '9') || (s[n] >= 'a' && s[n] <= 'f'))) return false;
  return n == 32;
}
static_assert(IsLowerHex32(QuonSettings::EVENT_LOG_SECRET), "EVENT_LOG_SECRET must be 32 lowercase hex digits");

using Json = nlohmann::ordered_json;
using QuonCore::Api::SysApi;

std::shared_ptr<EventLogMgr>& Instance() {
  static std::shared_ptr<EventLogMgr> inst;
  return inst;
}

// Kept outside the instance because the completion callback runs without one.
int32_t s_Pending = 0;

std::optional<std::string>& ServerOverride() {
  static std::optional<std::string> server;
  return server;
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Unlisted names give 0. ConfigPath and LoadUdid branch on these numbers, so a changed code has to
// be changed there as well.
int32_t PlatformCode(const std::string& platform) {
  if (platform == "Android") return 1;
  if (platform == "iOS" || platform == "IPhonePlayer") return 2;
  if (platform == "WindowsPlayer" || platform == "WindowsEditor" || platform == "Windows") return 3;
  if (platform == "WebGLPlayer" || platform == "WebGL" || platform == "Web") return 4;
  return 0;
}

int32_t NetworkCode(Engine::NetworkReachability r) {
  switch (r) {
    case Engine::NetworkReachability::ReachableViaLocalAreaNetwork: return 1;
    case Engine::NetworkReachability::ReachableViaCarrierDataNetwork: return 2;
    default: return 0;
  }
}

// A JSON value as the text a script would write for it: strings bare, others as JSON.
std::string TextOf(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::optional<Json> ParseObject(const std::string& text) {
  // With exceptions switched off, broken text yields a discarded value instead of a throw. Empty
  // text and valid JSON that is not an object, such as [1], also end as nullopt.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::filesystem::path ConfigPath(int32_t os) {
  // Windows (3) keeps the file in the packaged content folder, the other platforms in the
  // persistent data folder.
  const std::string& folder =
      os == 3 ? Engine::Application::packageContentPath() : QuonCore::GlobalDefine::persistentDataPath();
  return std::filesystem::path(folder) / EventLogMgr::CONFIG_FILE;
}

std::optional<Json> ReadConfig(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file and one without a JSON object both give nullopt, so LoadUdid starts a new
  // configuration in either case.
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseObject(ss.str());
}

// "code" 200, as a number or as text.
bool IsOk(const Json& response) {
  auto it = response.find("code");
  if (it == response.end()) return false;
  if (it->is_number_integer()) return it->get<int64_t>() == 200;
  if (it->is_number_float()) return it->get<double>() == 200.0;
  if (it->is_string()) {
    try {
      size_t used = 0;
      const std::string s = it->get<std::string>();
      // The length check rejects trailing text: "200 OK" parses as 200 but uses 3 of 6 characters.
      // Text that is no number, or one too large for int, makes stoi throw and counts as a
      // failure.
      return std::stoi(s, &used) == 200 && used == s.size();
    } catch (const std::exception&) {
      return false;
    }
  }
  return false;
}

}  // namespace

const std::shared_ptr<EventLogMgr>& EventLogMgr::Inst() {
  auto& inst = Instance();
  // Uses new because the constructor is private, out of reach of make_shared.
  if (!inst) inst.reset(new EventLogMgr());
  return inst;
}

EventLogMgr::EventLogMgr() { ReadDeviceFacts(); }

void EventLogMgr::ReadDeviceFacts() {
  _deviceModel = Engine::SystemInfo::deviceModel();
  _bundleName = Engine::Application::identifier();
  _bundleVersion = Engine::Application::version();
  // Without device info the defaults stay: 0 for the SDK number and "0" for its version.
  if (auto info = SysApi::GetDeviceInfo()) {
    _sdk = info->sdk;
    _sdkVersion = info->sdkVersion;
  }
  _sdkName = SysApi::GetAppMetaData(std::string("SDK_NAME")).value_or("");
}

void EventLogMgr::SetServer(std::optional<std::string> server) { ServerOverride() = std::move(server); }

bool EventLogMgr::IsServerAddress(std::string_view server, std::string& why) {
  std::string_view rest = server;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else {
    why = "\"" + std::string(server) + "\" does not start with http:// or https://";
    return false;
  }
  // The API path is appended: a path, query or fragment here would change or cut it.
  if (rest.find_first_of("/?#@ \t") != std::string_view::npos) {
    why = "\"" + std::string(server) + "\" is not a scheme, a host and a port (no path, query or fragment)";
    return false;
  }
  const size_t colon = rest.rfind(':'), bracket = rest.rfind(']');
  const bool hasPort = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  const std::string_view host = hasPort ? rest.substr(0, colon) : rest;
  const bool literal = host.size() > 2 && host.front() == '[' && host.back() == ']';  // IPv6
  const std::string_view name = literal ? host.substr(1, host.size() - 2) : host;
  const bool hostOk = !name.empty() && std::all_of(name.begin(), name.end(), [literal](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || (literal ? c == ':' : c == '-' || c == '_');
  });
  if (!hostOk) {
    why = "\"" + std::string(server) + "\" is not a scheme, a host and a port (no path, query or fragment)";
    return false;
  }
  if (hasPort) {
    const std::string_view port = rest.substr(colon + 1);
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int value = digits ? std::stoi(std::string(port)) : 0;
    if (value < 1 || value > 65535) {
      why = "\"" + std::string(server) + "\": the port must be a number from 1 to 65535";
      return false;
    }
  }
  return true;
}
void EventLogMgr::ResetForTests() {
  Instance().reset();
  s_Pending = 0;
}

std::string EventLogMgr::Endpoint() const {
  // Only nullopt selects the build's address; an empty override still counts as one.
  return ServerOverride().value_or(QuonSettings::EVENT_LOG_SERVER) + API_PATH;
}

std::string EventLogMgr::Token(const std::string& secret, const std::string& timeText) {
  const std::string text = secret + timeText;
  return QuonCore::MD5::ToHex(QuonCore::MD5::Compute(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                              false);
}

std::string EventLogMgr::FormValue(const std::string& value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // The unsigned type matters: bytes from 0x80 up, as in UTF-8 text, compare as large values and
  // pass unchanged, where a signed char would be negative and get escaped. "a b&c" becomes
  // "a%20b%26c".
  for (unsigned char c : value) {
    if (c == '%' || c == '&' || c == '=' || c == '+' || c <= 0x20 || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string EventLogMgr::ExtraBlock(const std::string& extInfo) {
  // These defaults stand when the text is no JSON object or lacks the key. The channel is read
  // from the key "chanel" but sent as "channel". For {"server":3} the result is
  // "channel=&server=3&test=0&review=0".
  std::string channel, server, test = "0", review = "0";
  if (auto j = ParseObject(extInfo)) {
    if (auto it = j->find("chanel"); it != j->end()) channel = TextOf(*it);
    if (auto it = j->find("server"); it != j->end()) server = TextOf(*it);
    if (auto it = j->find("test"); it != j->end()) test = TextOf(*it);
    if (auto it = j->find("review"); it != j->end()) review = TextOf(*it);
  }
  return "channel=" + FormValue(channel) + "&server=" + FormValue(server) + "&test=" + FormValue(test) +
         "&review=" + FormValue(review);
}

std::string EventLogMgr::LoadUdid() {
  const auto path = ConfigPath(_os);
  std::optional<Json> stored = ReadConfig(path);
  // A stored identifier wins, which keeps it the same between runs. An empty or non-text one is
  // ignored and replaced below.
  if (stored) {
    auto it = stored->find("udid");
    if (it != stored->end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  }
  std::optional<std::string> id;
  if (_os == 2) {
    id = std::nullopt;  // the vendor identifier, which this platform's system API does not give
  } else if (_os == 1) {
    id = SysApi::GetAndroidUniqueID();
  } else {
    id = Engine::SystemInfo::deviceUniqueIdentifier();
  }
  // Platform 2 always takes this path when nothing is stored. The fallback keeps the low 32 bits
  // of the millisecond clock as a signed number, so 1700000000000 gives "unknown_-807049216".
  if (!id || id->empty() || *id == "unknown") {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    id = "unknown_" + std::to_string(static_cast<int32_t>(ms));
  }
  // Starts from the stored object so that its other keys survive the rewrite.
  Json config = stored.value_or(Json::object());
  config["udid"] = *id;
  const std::string text = config.dump();
  std::string error;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // A failed write is only logged: the identifier still serves this instance, but the next run may
  // make a different one.
  if (!Engine::WriteFileReplacing(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error))
    Engine::Log::Error("EventLogMgr could not write " + path.string() + ": " + error);
  return *id;
}

std::string EventLogMgr::CommonArgs() {
  // Built once per instance, so a later change of network does not show in the reports.
  if (!_commonArgs.empty()) return _commonArgs;
  if (_tid < 0) _tid = NowSeconds();
  // Must come before LoadUdid, which uses the platform code to choose the folder and the
  // identifier's source. The value -1 means not read yet; PlatformCode and NetworkCode never
  // return it.
  if (_os < 0) _os = PlatformCode(Engine::Application::platform());
  if (_internet < 0) _internet = NetworkCode(Engine::SystemInfo::internetReachability());
  if (_udid.empty()) _udid = LoadUdid();
  std::string s = "appid=" + FormValue(QuonSettings::EVENT_LOG_APPID) + "&udid=" + FormValue(_udid) +
                  "&tid=" + std::to_string(_tid) + "&device_info=" + FormValue(_deviceModel);
  s += "&os=" + std::to_string(_os) + "&network=" + std::to_string(_internet) +
       "&bundle_name=" + FormValue(_bundleName) + "&app_version=" + FormValue(_bundleVersion);
  s += "&sdk_name=" + FormValue(_sdkName) + "&sdk=" + std::to_string(_sdk) + "&sdk_version=" + FormValue(_sdkVersion);
  _commonArgs = std::move(s);
  return _commonArgs;
}

std::string EventLogMgr::Body(const std::string& name, const std::string& extInfo, int32_t timeSeconds) {
  // One string serves both the time field and the token, so the two cannot disagree.
  const std::string timeText = std::to_string(timeSeconds);
  std::string body =
      "event_id=" + FormValue(name) + "&time=" + timeText + "&token=" + Token(QuonSettings::EVENT_LOG_SECRET, timeText);
  body += "&" + CommonArgs();
  body += "&" + ExtraBlock(extInfo);
  // The script's text also goes out whole, even when it is not JSON and ExtraBlock could take
  // nothing from it.
  if (!extInfo.empty()) body += "&other=" + FormValue(extInfo);
  return body;
}

void EventLogMgr::EmitEvent(const std::string& name, const std::string& extInfo) {
  // Checked before Body, so development mode neither creates nor writes an identifier here.
  if (UpdateMgr::IsDev()) return;
  const std::string body = Body(name, extInfo, static_cast<int32_t>(NowSeconds()));
  const std::string api = Endpoint();
  auto task = std::make_shared<Assets::Source::Utility::HttpTask>();
  // The callback holds its own copies of the address and body and calls a static method, so the
  // answer can be handled after the instance is gone.
  task->SetPost(
      {api, api, api}, Assets::Source::Utility::HttpBytes(body.begin(), body.end()),
      [api, body](bool succ, const std::optional<Assets::Source::Utility::HttpBytes>& data,
                  const std::optional<std::string>& msg) {
        --s_Pending;
        std::optional<std::string> response;
        if (data) response.emplace(data->begin(), data->end());
        OnPosted(api, body, succ, response, msg);
      },
      TIMEOUT_SECONDS);
  task->requestHeaderList.push_back({"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"});
  // Counted before the task is handed over, so a callback running inside ExecuteTask would still
  // find its report counted.
  ++s_Pending;
  Assets::Source::Utility::HttpMgr::httpMgrInstance().ExecuteTask(task);
}

int32_t EventLogMgr::pendingReports() { return s_Pending; }

void EventLogMgr::OnPosted(const std::string& api, const std::string& body, bool succ,
                           const std::optional<std::string>& response, const std::optional<std::string>& error) {
  std::string failure;
  // A successful transfer is not enough: the answer must also carry code 200. Otherwise its "msg"
  // is logged, or a fixed text when there is none.
  if (!succ) {
    failure = error.value_or("");
  } else {
    const std::optional<Json> j = response ? ParseObject(*response) : std::nullopt;
    if (j && IsOk(*j)) return;
    // Without an object this is an empty iterator that must not be compared, hence the second test
    // of j below.
    auto msg = j ? j->find("msg") : Json::const_iterator();
    failure = (j && msg != j->end()) ? TextOf(*msg) : "unknow error";
  }
  Engine::Log::Error("EventLogMgr PostToServer Failed, api->" + api + ", args->" + body + ", msg->" + failure);
}

}  // namespace Game::Utils
