#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Game::Utils {

// Reports named events to the event-log server: one form-encoded POST per event with a
// time-stamped token, the device and application facts and the script's extra fields.
// The device identifier persists in "EventLogConfig.json". Nothing is sent in
// development mode. Main thread only.
class EventLogMgr {
 public:
  static constexpr const char* API_PATH = "/api2/event_log/addeventlog";
  static constexpr const char* CONFIG_FILE = "EventLogConfig.json";
  static constexpr int32_t TIMEOUT_SECONDS = 5;

  // Made on first use, reading the device facts then.
  static const std::shared_ptr<EventLogMgr>& Inst();

  void EmitEvent(const std::string& name, const std::string& extInfo);
  // Reports posted whose answer has not come back yet.
  static int32_t pendingReports();

  // The parts of a report, public for checking what a server receives.
  // MD5 of the key followed by the time text, as 32 lowercase hex digits.
  static std::string Token(const std::string& secret, const std::string& timeText);
  // channel, server, test and review from the script's JSON object (defaults "", "", "0", "0").
  static std::string ExtraBlock(const std::string& extInfo);
  // A value made safe to stand between "=" and "&": the bytes that would end, split or
  // be decoded differently ("%", "&", "=", "+", controls and space) become %XX, so a
  // standard form decoder gives back the value itself.
  static std::string FormValue(const std::string& value);
  // The request body for an event at `timeSeconds`.
  std::string Body(const std::string& name, const std::string& extInfo, int32_t timeSeconds);
  const std::string& udid() const { return _udid; }
  int64_t tid() const { return _tid; }
  std::string Endpoint() const;

  // Another server address for this process (`quon run --event-log-server`, tests);
  // none restores the build's.
  static void SetServer(std::optional<std::string> server);
  // Whether `server` is a server address as SetServer takes it: "http://" or "https://",
  // a host and an optional port (1-65535), nothing after; else false with `why`.
  static bool IsServerAddress(std::string_view server, std::string& why);
  // For tests: a fresh instance at the next Inst().
  static void ResetForTests();

 private:
  EventLogMgr();
  void ReadDeviceFacts();
  std::string LoadUdid();
  std::string CommonArgs();
  static void OnPosted(const std::string& api, const std::string& body, bool succ,
                       const std::optional<std::string>& response, const std::optional<std::string>& error);

  std::string _deviceModel;
  std::string _udid;
  int64_t _tid = -1;
  int32_t _os = -1;
  int32_t _internet = -1;
  std::string _bundleName;
  std::string _bundleVersion;
  int32_t _sdk = 0;
  std::string _sdkVersion = "0";
  std::string _sdkName;
  std::string _commonArgs;
};

}  // namespace Game::Utils
