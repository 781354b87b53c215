/*
 * Turns a path below the built-in root into a live asset: the file is found, its bytes are read
 * and decoded, and the object is remembered weakly under the file found. Load does this in one
 * call, while LoadAsync does the finding and reading on a worker and leaves the decoding to the
 * request's second callback. Both end in Make, which uses the cache and the in-progress set
 * without a lock, so decoding stays on one thread. A reference inside an asset comes back through
 * Load, so calls to Make can nest.
 */
#include "BuiltinResources.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "AssetBundle.h"
#include "AssetPayload.h"
#include "AssetSource.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/WorkerPool.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

// Keyed by the file FindFile returned, not by the requested path. The pointers are weak, so the
// cache keeps no asset alive; an expired entry stays until Make overwrites it or ClearCache runs.
std::map<std::string, std::weak_ptr<Asset>>& Cache() {
  static std::map<std::string, std::weak_ptr<Asset>> cache;
  return cache;
}
// Files whose decoding has begun further up the call stack, under the same keys as Cache.
std::set<std::string>& InProgress() {
  static std::set<std::string> p;
  return p;
}

// Splits on "/" and refuses empty segments too, so "a//b" fails. The loop runs while start equals
// the size so that the empty segment after a trailing slash, as in "a/", is seen and refused.
bool SafePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part(path.data() + start, slash - start);
    if (part == ".." || part == "." || part.empty()) return false;
    start = slash + 1;
  }
  return true;
}

// "NotifyView.prefab.json" loses ".json" and then ".prefab", giving "NotifyView". A name whose
// only dot comes first is kept whole.
std::string Stem(const std::string& fileName) {
  std::string name = AssetSource::AssetNameFor(fileName);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Null also for an object that is still held somewhere but already marked destroyed, so the caller
// makes a new one.
std::shared_ptr<Asset> Cached(const std::string& path) {
  auto it = Cache().find(path);
  if (it == Cache().end()) return nullptr;
  auto live = it->second.lock();
  return live && !live->destroyed() ? live : nullptr;
}

class BuiltinResolver : public AssetResolver {
 public:
  std::shared_ptr<Object> Resolve(const std::string& bundle, const std::string& asset) override {
    // An empty bundle name means a built-in resource; this call re-enters Make while the referring
    // asset is still being decoded.
    if (bundle.empty()) return BuiltinResources::Load(asset);
    auto b = AssetBundle::FindOpen(bundle);
    return b ? b->LoadAsset(asset) : nullptr;
  }
};

// Makes the asset from the file's bytes and remembers it under the file, so every path
// naming that file gets the same object.
std::shared_ptr<Object> Make(const std::string& path, const std::string& file, const std::vector<uint8_t>& bytes) {
  // Checked again here because another load may have made this file's asset between a worker's
  // read and this call.
  if (auto live = Cached(file)) return live;
  // If A refers to B and B to A, the inner load of A ends here with null instead of recursing
  // without end.
  if (!InProgress().insert(file).second) return nullptr;  // a reference cycle
  std::string error;
  std::shared_ptr<Asset> asset;
  // Joins the requested folder to the real file name so that the extension reaches AssetSource:
  // "UI/Notify" found as "Notify.prefab" gives "UI/Notify.prefab".
  const std::string relative = fs::path(path).parent_path().empty()
                                   ? fs::path(file).filename().string()
                                   : (fs::path(path).parent_path() / fs::path(file).filename()).generic_string();
  if (auto encoded = AssetSource::FromFile(relative, bytes, &error)) {
    BuiltinResolver resolver;
    try {
      asset = AssetPayload::Decode(encoded->name, encoded->kind, encoded->payload, &resolver, &error);
    } catch (const std::exception& e) {
      // Turning the exception into error text lets the erase below run; a file left in the set
      // would make later loads of it return null.
      error = e.what();
    }
  }
  InProgress().erase(file);
  if (!asset) {
    Log::Warning("BuiltinResources: " + relative + ": " + error);
    return nullptr;
  }
  AssetRegistry::Track(asset);
  // Only a success is remembered, so a file that failed is tried again on the next load.
  Cache()[file] = asset;
  return asset;
}

}  // namespace

std::optional<std::string> BuiltinResources::FindFile(const std::string& root, const std::string& path) {
  if (root.empty() || !SafePath(path)) return std::nullopt;
  const fs::path full = fs::path(root) / path;
  const fs::path folder = full.parent_path();
  const std::string base = full.filename().string();
  std::error_code ec;
  std::vector<std::string> names;
  // An error, such as a missing folder, ends the loop and leaves no names to choose from.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (name == base || AssetSource::AssetNameFor(name) == base || Stem(name) == base) names.push_back(name);
  }
  if (names.empty()) return std::nullopt;
  // Directory order is unspecified, so sorting makes the choice repeatable: "Icon" picks
  // "Icon.jpg" over "Icon.png".
  std::sort(names.begin(), names.end());
  return (folder / names.front()).string();
}

std::shared_ptr<Object> BuiltinResources::Load(const std::string& path) {
  auto file = FindFile(Application::builtinPath(), path);
  if (!file) return nullptr;
  if (auto live = Cached(*file)) return live;
  std::string error;
  auto bytes = ReadWholeFile(*file, &error);
  if (!bytes) {
    Log::Warning("BuiltinResources: " + *file + ": " + error);
    return nullptr;
  }
  return Make(path, *file, *bytes);
}

std::shared_ptr<AssetLoadRequest> BuiltinResources::LoadAsync(const std::string& path) {
  struct Shared {
    std::atomic<bool> ready{false};
    std::optional<std::string> file;
    std::optional<std::vector<uint8_t>> bytes;
  };
  auto shared = std::make_shared<Shared>();
  // The root is copied into the task here, so the worker never calls Application itself.
  WorkerPool::Shared().Post([shared, root = Application::builtinPath(), path] {
    shared->file = FindFile(root, path);
    if (shared->file) shared->bytes = ReadWholeFile(*shared->file);
    // Set on failure too, or the request would never finish. The release store pairs with the
    // acquire load below, which makes file and bytes visible to the polling thread.
    shared->ready.store(true, std::memory_order_release);
  });
  return std::make_shared<AssetLoadRequest>([shared] { return shared->ready.load(std::memory_order_acquire); },
                                            [shared, path]() -> std::shared_ptr<Object> {
                                              if (!shared->file || !shared->bytes) return nullptr;
                                              return Make(path, *shared->file, *shared->bytes);
                                            });
}

// The next load of a file makes a second object even if the first is still in use.
void BuiltinResources::ClearCache() { Cache().clear(); }

}  // namespace Engine
