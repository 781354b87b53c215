#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ISocketClient.h"

namespace QuonCore::Network {

enum class NetworkType : int32_t { Unknown = 0, Ipv4 = 1, Ipv6 = 2 };

// Registry of live network clients: added and removed only between frames, updated
// once per frame. Main thread only, except NotifyEvents.
class NetworkMgr {
 public:
  static void Init();
  // Applies additions, then removals (closing them), then updates every live client.
  static void Update();
  // Blocks until a client has queued an event since the start of the last Update, or
  // `timeout` has passed; true when there is one. For a loop that would rather sleep
  // than poll: it wakes as soon as the socket threads have something for it. It may end
  // once for an event that Update already delivered (its notification came after);
  // events an Update left queued (its per-frame limits) do not end it.
  static bool WaitForEvents(std::chrono::microseconds timeout);
  // Any thread: events were queued for a client. Costs one atomic add unless a thread
  // waits in WaitForEvents.
  static void NotifyEvents();
  // Closes every pending, removed and live client.
  static void Release();

  static void AddSocket(const std::shared_ptr<ISocketClient>& socket);
  static void DelSocket(const std::shared_ptr<ISocketClient>& socket);
  static float CostTime();
  static NetworkType networkType();
  static size_t LiveCount();

  static bool IsIPV4() { return true; }
  // Whether a dotted IPv4 literal occurs anywhere in `host`.
  static bool IsIPFormat(const std::string& host);
  static std::string ConvertIPV4To6(const std::string& ipv4);
  static std::string ConvertUrl4To6(const std::string& url);
};

}  // namespace QuonCore::Network
