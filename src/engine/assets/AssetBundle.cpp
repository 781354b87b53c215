/*
 * Opens bundles from files or memory and decodes their assets on demand. Register enters an opened
 * bundle in a process-wide list of weak references, through which a reference in one bundle finds
 * another by name. LoadAsset turns a name into an entry index, returns the live object if there is
 * one, and otherwise decodes the payload, which may load further assets through Resolver. An
 * asynchronous open reads and parses on a worker, then registers the bundle from Poll.
 */
#include "AssetBundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/WorkerPool.h"
#include "engine/files/RegularFile.h"

namespace Engine {

namespace {

// Weak, so being listed keeps no bundle alive. The list has no lock, so it must stay on one
// thread.
std::vector<std::weak_ptr<AssetBundle>>& Opened() {
  static std::vector<std::weak_ptr<AssetBundle>> opened;
  return opened;
}

// Atomic because an asynchronous open reads it on a worker thread while SetFileReader may be
// storing.
std::atomic<AssetBundle::FileReader> g_reader{nullptr};

// The installed reader, or plain files with progress.
std::optional<std::vector<uint8_t>> ReadBundle(const std::string& path, std::string* error,
                                               std::atomic<float>* progress) {
  // Loaded once into a local, so a reader swapped out meanwhile cannot turn null between the test
  // and the call. This path leaves `progress` untouched.
  if (AssetBundle::FileReader reader = g_reader.load(std::memory_order_acquire)) {
    auto bytes = reader(path);
    if (!bytes && error) *error = "cannot read the file";
    return bytes;
  }
  return ReadWholeFile(path, error, progress);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Folds ASCII letters only; other bytes must match exactly.
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view LastSegment(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string* error,
                                                  std::atomic<float>* progress) {
  std::string why;
  const int fd = OpenRegularFile(path, why);
  if (fd < 0) {
    if (error) *error = why;
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  struct stat st {};
  // A failed fstat counts as size 0, which merely skips the reserve and the progress reports.
  const off_t size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
  // The size only guides the reserve and the progress; the read goes to end of file.
  if (size > 0) out.reserve(static_cast<size_t>(size));
  uint8_t chunk[1 << 16];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any data came; this is no failure, so try again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    out.insert(out.end(), chunk, chunk + n);
    // Reading the full size reports 0.9, not 1, as the bytes still have to be parsed: 65536 of
    // 131072 bytes gives 0.45.
    if (progress && size > 0) progress->store(0.9f * static_cast<float>(out.size()) / static_cast<float>(size));
  }
  ::close(fd);
  if (failed) {
    if (error) *error = "read error";
    return std::nullopt;
  }
  return out;
}

// Same-bundle references load from this bundle, others from the open bundle named.
class AssetBundle::Resolver : public AssetResolver {
 public:
  explicit Resolver(AssetBundle& owner) : owner_(owner) {}
  std::shared_ptr<Object> Resolve(const std::string& bundle, const std::string& asset) override {
    if (bundle.empty() || bundle == owner_.bundleName()) return owner_.LoadAsset(asset);
    auto other = AssetBundle::FindOpen(bundle);
    return other ? other->LoadAsset(asset) : nullptr;
  }

 private:
  AssetBundle& owner_;
};

// The base copies the name before `image` is moved from. The two per-entry vectors are sized
// through image_, so image_ must be declared ahead of them in the class.
AssetBundle::AssetBundle(std::shared_ptr<const BundleFile::Image> image, std::string path)
    : Object(image->bundleName),
      image_(std::move(image)),
      path_(std::move(path)),
      loaded_(image_->entries.size()),
      loading_(image_->entries.size(), false) {}

std::shared_ptr<AssetBundle> AssetBundle::Register(std::shared_ptr<const BundleFile::Image> image, std::string path) {
  auto bundle = std::make_shared<AssetBundle>(std::move(image), std::move(path));
  auto& opened = Opened();
  // Expired entries are swept on each registration, which keeps the list from growing with bundles
  // long gone.
  opened.erase(std::remove_if(opened.begin(), opened.end(), [](const auto& w) { return w.expired(); }), opened.end());
  opened.push_back(bundle);
  return bundle;
}

void AssetBundle::SetFileReader(FileReader reader) { g_reader.store(reader, std::memory_order_release); }

std::shared_ptr<AssetBundle> AssetBundle::Open(const std::string& path) {
  std::string error;
  auto bytes = ReadBundle(path, &error, nullptr);
  std::shared_ptr<const BundleFile::Image> image = bytes ? BundleFile::Read(std::move(*bytes), &error) : nullptr;
  if (!image) {
    Log::Warning("AssetBundle: " + path + ": " + error);
    return nullptr;
  }
  return Register(std::move(image), path);
}

std::shared_ptr<AssetBundle> AssetBundle::OpenFromMemory(std::vector<uint8_t> bytes, const std::string& label) {
  std::string error;
  auto image = BundleFile::Read(std::move(bytes), &error);
  if (!image) {
    Log::Warning("AssetBundle: " + label + ": " + error);
    return nullptr;
  }
  return Register(std::move(image), label);
}

std::shared_ptr<BundleOpenRequest> AssetBundle::OpenAsync(const std::string& path) {
  return std::make_shared<BundleOpenRequest>(path);
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::OpenBundles() {
  std::vector<std::shared_ptr<AssetBundle>> out;
  for (const auto& w : Opened()) {
    if (auto b = w.lock(); b && b->isOpen()) out.push_back(std::move(b));
  }
  return out;
}

std::shared_ptr<AssetBundle> AssetBundle::FindOpen(std::string_view bundleName) {
  for (const auto& w : Opened()) {
    if (auto b = w.lock(); b && b->isOpen() && b->bundleName() == bundleName) return b;
  }
  return nullptr;
}

void AssetBundle::CloseAll(bool destroyLoadedAssets) {
  // Walks a copy holding strong references, so a bundle stays alive through its own Close and
  // changes to the list do not disturb the loop.
  for (auto& b : OpenBundles()) b->Close(destroyLoadedAssets);
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (!image_) return names;
  names.reserve(image_->entries.size());
  for (const auto& e : image_->entries) names.push_back(e.name);
  return names;
}

// Tries the exact name, then the whole name ignoring case, then the last path segment ignoring
// case, so "Hero" can find "units/hero". Within the two looser passes the first entry in stored
// order wins. The result also indexes loaded_ and loading_.
int32_t AssetBundle::Find(std::string_view name) const {
  if (!image_ || name.empty()) return -1;
  const int32_t exact = image_->IndexOf(name);
  if (exact >= 0) return exact;
  const auto& entries = image_->entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (EqualsIgnoreCase(entries[i].name, name)) return static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (EqualsIgnoreCase(LastSegment(entries[i].name), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool AssetBundle::Contains(std::string_view name) const { return Find(name) >= 0; }

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name) {
  const int32_t index = Find(name);
  if (index < 0) return nullptr;
  const size_t i = static_cast<size_t>(index);
  // Only a weak reference is kept, so callers share one object while it lives; once it is gone or
  // destroyed, the entry is decoded anew.
  if (auto live = loaded_[i].lock(); live && !live->destroyed()) return live;
  if (loading_[i]) return nullptr;  // a reference cycle: the inner reference stays empty
  // Held here: a resolver's load may close this bundle and drop image_.
  const std::shared_ptr<const BundleFile::Image> image = image_;
  const BundleFile::Entry& entry = image->entries[i];
  loading_[i] = true;
  std::string error;
  std::shared_ptr<Asset> asset;
  Resolver resolver(*this);
  try {
    asset = AssetPayload::Decode(entry.name, entry.kind, image->Payload(entry), &resolver, &error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A nested load closed this bundle: the decoded asset is dropped before it is tracked or
  // recorded.
  if (!isOpen()) return nullptr;
  // Cleared on failure too, or later attempts at this entry would be mistaken for a cycle.
  loading_[i] = false;
  if (!asset) {
    Log::Warning("AssetBundle " + bundleName() + ": asset " + entry.name + ": " + error);
    return nullptr;
  }
  AssetRegistry::Track(asset);
  loaded_[i] = asset;
  return asset;
}

std::shared_ptr<AssetLoadRequest> AssetBundle::LoadAssetAsync(std::string name) {
  // The request holds the bundle weakly: a pending load does not keep it alive, and yields none if
  // it has gone by then.
  std::weak_ptr<AssetBundle> self = std::static_pointer_cast<AssetBundle>(shared_from_this());
  return std::make_shared<AssetLoadRequest>(nullptr, [self, name]() -> std::shared_ptr<Object> {
    auto bundle = self.lock();
    return bundle ? bundle->LoadAsset(name) : nullptr;
  });
}

void AssetBundle::Close(bool destroyLoadedAssets) {
  if (!image_) return;
  // Dropping the image first makes Find answer -1 and a second Close return at once, so nothing
  // can be loaded while the assets below are destroyed.
  image_.reset();
  std::vector<std::weak_ptr<Asset>> loaded = std::move(loaded_);
  // Moved to a local list before destruction begins; the member keeps its length, so entry indices
  // stay in range.
  loaded_.assign(loaded.size(), {});
  MarkDestroyed();
  if (destroyLoadedAssets) {
    for (auto& w : loaded) {
      if (auto a = w.lock()) Asset::Destroy(a.get());
    }
  }
}

// --- BundleOpenRequest -----------------------------------------------------------------

struct BundleOpenRequest::Shared {
  std::atomic<bool> ready{false};
  std::atomic<float> progress{0};
  std::shared_ptr<const BundleFile::Image> image;  // written before `ready`
  std::string error;
};

BundleOpenRequest::BundleOpenRequest(std::string path) : shared_(std::make_shared<Shared>()), path_(std::move(path)) {
  // The task captures the shared state and a copy of the path, not `this`, so the request may be
  // destroyed while the worker is still reading.
  WorkerPool::Shared().Post([shared = shared_, path = path_] {
    std::string error;
    auto bytes = ReadBundle(path, &error, &shared->progress);
    if (bytes) shared->image = BundleFile::Read(std::move(*bytes), &error);
    shared->error = std::move(error);
    // Stored last, with release order: a Poll that sees true through its acquire load also sees
    // the image and error written above.
    shared->ready.store(true, std::memory_order_release);
  });
}

// Relaxed suffices, since the number guards no other data.
float BundleOpenRequest::PendingProgress() const { return shared_->progress.load(std::memory_order_relaxed); }

bool BundleOpenRequest::Poll() {
  if (!shared_->ready.load(std::memory_order_acquire) || !LaterFrame()) return false;
  if (shared_->image) {
    // Registered here and not in the worker because the list of opened bundles is unlocked.
    bundle_ = AssetBundle::Register(std::move(shared_->image), path_);
  } else {
    error_ = shared_->error;
    Log::Warning("AssetBundle: " + path_ + ": " + error_);
  }
  // After this neither Poll nor PendingProgress may run again, as both dereference shared_.
  shared_.reset();
  return true;
}

}  // namespace Engine
