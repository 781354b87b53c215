#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "WebTransport.h"

namespace Engine {

class WebRequest;

// The player's web layer: starts requests on the transport backend (created on first
// use), reads package paths on the worker pool, and once per frame hands the ended
// transfers to their requests and ends those that broke their stall rule. Owned by the
// Player; main thread only.
class WebRequestManager : public std::enable_shared_from_this<WebRequestManager> {
 public:
  using TransportFactory = std::function<std::unique_ptr<IWebTransport>()>;

  WebRequestManager();
  ~WebRequestManager();
  WebRequestManager(const WebRequestManager&) = delete;
  WebRequestManager& operator=(const WebRequestManager&) = delete;

  // Backend for managers that have not started one yet; an empty factory restores the
  // libcurl default. For tests.
  static void SetTransportFactory(TransportFactory factory);

  // The manager of the current player, which WebRequest::SendWebRequest hands requests
  // to; set by the player as it becomes current (none: requests fail at once).
  static WebRequestManager* Current();
  static void SetCurrent(WebRequestManager* manager);

  // Called by the player at the start of each frame.
  void Poll();
  // Ends every running request as aborted and stops the backend; later requests fail
  // at once. Called when the player quits.
  void Shutdown();
  size_t runningCount() const { return running_.size(); }

 private:
  friend class WebRequest;
  struct PackageReads;

  void Send(const std::shared_ptr<WebRequest>& request);
  void Cancel(const std::shared_ptr<WebTransfer>& transfer);
  void StartPackageRead(const std::shared_ptr<WebTransfer>& transfer);
  void CheckStalls();

  struct Running {
    std::weak_ptr<WebRequest> request;
    // The stall rule's last mark: when it was taken (Clock ticks) and the bytes moved then.
    int64_t markTicks = 0;
    int64_t markBytes = 0;
  };

  std::unique_ptr<IWebTransport> transport_;
  std::shared_ptr<PackageReads> packageReads_;
  std::unordered_map<WebTransfer*, Running> running_;
  std::vector<std::pair<std::shared_ptr<WebRequest>, std::string>> stalled_;  // reused between polls
  std::vector<std::shared_ptr<WebTransfer>> finished_;                        // reused between polls
  bool packageReadsStarted_ = false;
  bool shutdown_ = false;
};

}  // namespace Engine
