#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

// One transfer as the backend sees it. The main thread fills the description before
// handing it to IWebTransport::Start and does not change it afterwards; the backend
// writes progress (atomics) while it runs and the result before it lists the transfer
// as finished, and the main thread reads the result only after TakeFinished.
struct WebTransfer {
  // Description.
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  bool hasUploadData = false;
  std::vector<uint8_t> uploadData;
  std::string uploadFile;    // raw body read from this file; wins over uploadData
  std::string downloadFile;  // body streamed to this file (replaced only on success); empty: to memory
  int timeoutSeconds = 0;    // whole transfer; 0 = none
  double stallSeconds = 0;   // the stall rule's interval (WebRequest::set_stallSeconds); 0 = none
  // The body goes straight into downloadFile and stays there when the transfer fails;
  // a transfer that finds part of the file asks for the rest with a range request and
  // writes the whole body afresh when the answer does not continue it.
  bool resumeDownload = false;
  // Digest the body (MD5) as it is written to downloadFile.
  bool digestBody = false;

  // Set by the main thread when the request gives up on the transfer; backends check
  // it to stop early.
  std::atomic<bool> cancelled{false};

  // Progress; a total is -1 while unknown.
  std::atomic<int64_t> downloaded{0};
  std::atomic<int64_t> downloadTotal{-1};
  std::atomic<int64_t> uploaded{0};
  std::atomic<int64_t> uploadTotal{-1};

  // Result.
  std::vector<uint8_t> body;  // memory bodies only
  std::string error;          // empty on success
  int64_t responseCode = 0;
  int64_t resumedFrom = 0;       // bytes of an earlier transfer that were kept (0: from the start)
  bool fileWriteFailed = false;  // the body could not be stored (e.g. the disk is full)
  // MD5 of downloadFile's bytes when digestBody was asked and every byte of the file
  // came with this transfer; empty otherwise (failed, or a resumed file's kept prefix).
  std::vector<uint8_t> bodyMD5;
};

// The transfer backend behind WebRequest: a small seam with a libcurl default
// (CurlWebTransport) and room for a test backend. All calls come from the main thread;
// transfers run elsewhere and never call into the engine. The destructor stops every
// transfer that is still running.
class IWebTransport {
 public:
  virtual ~IWebTransport() = default;
  // Begins the transfer without blocking.
  virtual void Start(std::shared_ptr<WebTransfer> transfer) = 0;
  // Stops a started transfer and drops its partial output; it may still show up in
  // TakeFinished if it ended first.
  virtual void Cancel(const std::shared_ptr<WebTransfer>& transfer) = 0;
  // Appends the transfers that ended since the last call.
  virtual void TakeFinished(std::vector<std::shared_ptr<WebTransfer>>& out) = 0;
};

}  // namespace Engine
