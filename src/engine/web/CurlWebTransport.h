#pragma once
#include <memory>

#include "WebTransport.h"

namespace Engine {

// The default web backend: one libcurl multi handle driven by its own thread, so
// transfers (many at once, connections reused) never wait for the frame and the
// frame never waits for them. The thread touches only its transfers; results cross
// to the main thread through TakeFinished.
class CurlWebTransport final : public IWebTransport {
 public:
  CurlWebTransport();
  ~CurlWebTransport() override;
  CurlWebTransport(const CurlWebTransport&) = delete;
  CurlWebTransport& operator=(const CurlWebTransport&) = delete;

  void Start(std::shared_ptr<WebTransfer> transfer) override;
  void Cancel(const std::shared_ptr<WebTransfer>& transfer) override;
  void TakeFinished(std::vector<std::shared_ptr<WebTransfer>>& out) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Engine
