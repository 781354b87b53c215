// The web-request forms of IOUtils: reads through the engine's web requests, so they
// never block the frame.
#include <cctype>
#include <cstdio>

#include "IOUtils.h"
#include "core/GlobalDefine.h"
#include "engine/core/Application.h"
#include "engine/web/WebRequest.h"
#include "native/binding/Utf8.h"

// Clang 14 cannot emit coverage tables for coroutines, so fuzz builds leave them out.
#if defined(__clang__)
#define QUON_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QUON_NO_COVERAGE
#endif

namespace QuonCore::Util {
namespace {

using Bytes = IOUtils::Bytes;

std::optional<Bytes> ReadPackageFile(const std::string& path) { return IOUtils::GetBinaryAsset(path); }

// Bytes other than unreserved ones and "/" are percent-encoded, so names with spaces,
// "#", "?" or non-ASCII text survive URL parsing.
std::string FileUrl(const std::string& path) {
  std::string url = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      url += buf;
    }
  }
  return url;
}

std::string RequestAddress(const std::string& assetPath) {
  if (IOUtils::IsPackagePath(assetPath)) return assetPath;
  const std::string& root = GlobalDefine::persistentDataPath();
  return FileUrl(IOUtils::GetAbsolutePath(assetPath, root.empty() ? Engine::Application::persistentDataPath() : root));
}

std::shared_ptr<Engine::WebRequest> Send(const std::string& assetPath) {
  if (!Engine::WebRequest::packageReader()) Engine::WebRequest::SetPackageReader(&ReadPackageFile);
  auto request = Engine::WebRequest::Create(RequestAddress(assetPath));
  request->SendWebRequest();
  return request;
}

// Disposes the request however the task ends, aborting it if it still runs.
struct RequestGuard {
  std::shared_ptr<Engine::WebRequest> request;
  ~RequestGuard() { request->Dispose(); }
};

std::optional<Bytes> Result(Engine::WebRequest& request) {
  if (!request.error().empty()) return std::nullopt;
  return request.TakeData();
}

}  // namespace

Engine::FrameTask IOUtils::GetBinaryAsset(std::string assetPath, OnBinaryAssetLoaded action) {
  return GetBinaryAsset(std::move(assetPath), std::move(action), nullptr);
}

QUON_NO_COVERAGE Engine::FrameTask IOUtils::GetBinaryAsset(std::string assetPath, OnBinaryAssetLoaded action,
                                                           OnLoadProcess processAction) {
  if (assetPath.empty() || !action) {
    co_yield nullptr;
    co_return;
  }
  RequestGuard guard{Send(assetPath)};
  auto& request = *guard.request;
  // One report per frame while running, the first in the frame of sending.
  for (bool first = true; first || !request.isDone(); first = false) {
    if (processAction) processAction(assetPath, request.downloadProgress());
    co_yield nullptr;
  }
  action(assetPath, Result(request));
}

QUON_NO_COVERAGE Engine::FrameTask IOUtils::GetTextAssetAsync(std::string assetPath, OnTextAssetLoaded action) {
  if (assetPath.empty() || !action) {
    co_yield nullptr;
    co_return;
  }
  RequestGuard guard{Send(assetPath)};
  auto& request = *guard.request;
  co_yield Engine::WaitUntil{[&request] { return request.isDone(); }};
  if (!request.error().empty()) {
    action(assetPath, std::nullopt);
  } else {
    const Bytes& data = request.data();
    action(assetPath, Native::SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
  }
}

}  // namespace QuonCore::Util
