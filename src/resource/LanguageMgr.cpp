/*
 * Finds texts by numeric key in per-type collections of the current language, and tells which text
 * types a screen template needs. SetLan picks the language; LoadCollection then loads a type's
 * collection into a shared table that GetContent reads without loading, and GetContentAsync chains
 * the two. The template manifest is loaded once, on the first request, and requests made meanwhile
 * wait for it in a list. Two counters in the shared state let a finished load see that the
 * language changed or the state was reset since it began.
 */
#include "LanguageMgr.h"

#include <memory>
#include <unordered_map>

#include "LanguageManifest.h"
#include "ResourceMgr.h"
#include "engine/core/Log.h"

namespace QuonCore::MultiLanguage {

namespace {

using Resource::AssetObject;
using Resource::LoadArg;
using Resource::LoadErrorCode;
using Resource::ResourceMgr;
using CollectionPtr = std::shared_ptr<LanguageItemCollection>;

struct State {
  std::optional<std::string> curLan;
  // None as a value is the failure marker.
  std::unique_ptr<std::unordered_map<int32_t, CollectionPtr>> collectionDict;
  // Null until the manifest has loaded; a change of language leaves it alone.
  std::unique_ptr<std::unordered_map<std::string, LanguageManifestItem>> prefabDependentInfo;
  bool loadingLanguageManifest = false;
  std::vector<std::pair<std::string, LanguageMgr::TypesCallback>> waiting;
  // Bumped by every change of language and by ResetForTests.
  uint64_t generation = 0;
  // Lets a load begun before ResetForTests recognise itself as outdated and end without answering.
  uint64_t resets = 0;
};

State& S() {
  static State s;
  return s;
}

void OnManifest(const AssetObject& obj, LoadErrorCode error) {
  State& s = S();
  // Cleared before the outcome is checked, so that after a failure the next request can start a
  // new load.
  s.loadingLanguageManifest = false;
  auto manifest = std::dynamic_pointer_cast<LanguageManifest>(obj);
  if (error != LoadErrorCode::None || !manifest) {
    Engine::Log::Error(std::string("[LangugeMgr.InitPrefabDependentInfo]code:") + Resource::LoadErrorCodeName(error) +
                       ", path:" + LanguageMgr::RESOURCE_PREFABMANIFEST_ASSET_PATH);
    return;
  }
  if (!s.prefabDependentInfo) {
    s.prefabDependentInfo = std::make_unique<std::unordered_map<std::string, LanguageManifestItem>>();
    for (const auto& item : manifest->dataList) {
      // A repeated template path keeps its first entry.
      if (!s.prefabDependentInfo->emplace(item.prefabPath, item).second) {
        Engine::Log::Warning("LanguageManifest repeats " + item.prefabPath + "; the first entry is used");
      }
    }
  }
  // Moved into a local list so that the loop does not run over state a callback can change.
  auto waiting = std::move(s.waiting);
  s.waiting.clear();
  for (auto& [path, callback] : waiting) {
    // Stays none for a path the manifest lacks, which differs from a listed template with an empty
    // type list.
    std::optional<std::vector<int32_t>> types;
    if (auto it = s.prefabDependentInfo->find(path); it != s.prefabDependentInfo->end())
      types = it->second.dependentTypes;
    if (callback) callback(path, types);
  }
}

}  // namespace

void LanguageMgr::SetLan(const std::string& sLan) {
  State& s = S();
  if (!s.collectionDict) s.collectionDict = std::make_unique<std::unordered_map<int32_t, CollectionPtr>>();
  // An unset language differs from every string, so the first call counts as a change. Clearing
  // the table also drops the failure markers, so failed types are tried again in the new language.
  if (s.curLan != sLan) {
    s.curLan = sLan;
    s.collectionDict->clear();
    ++s.generation;
  }
}

const std::optional<std::string>& LanguageMgr::GetLan() { return S().curLan; }

std::string LanguageMgr::CollectionPath(int32_t itype) {
  // With "fr" current, type 3 gives the root path followed by "/fr/3.asset".
  return RESOURCE_TEXTDATA_ROOT_PATH + "/" + S().curLan.value_or("") + "/" + std::to_string(itype) + ".asset";
}

void LanguageMgr::LoadCollection(int32_t itype, CollectionCallback callback) {
  State& s = S();
  if (!s.collectionDict) s.collectionDict = std::make_unique<std::unordered_map<int32_t, CollectionPtr>>();
  // A failure marker is a hit too: it answers false at once, and the type is not loaded again
  // until the language changes.
  if (auto it = s.collectionDict->find(itype); it != s.collectionDict->end()) {
    if (callback) callback(it->second != nullptr, itype);
    return;
  }
  const uint64_t generation = s.generation;
  const uint64_t resets = s.resets;
  ResourceMgr::LoadAsync(CollectionPath(itype), [itype, generation, resets, callback](
                                                    const std::string&, const AssetObject& obj, LoadErrorCode error,
                                                    const LoadArg&) {
    State& st = S();
    if (st.resets != resets) return;
    // For example, a request made at generation 1 that ends after SetLan moved it to 2 discards
    // its result and asks again, now with the new language's path.
    if (st.generation != generation) {
      // Asked for in a language that is no longer current.
      LoadCollection(itype, callback);
      return;
    }
    // An asset of another type becomes null here and is stored as a failure, just like a load
    // error.
    auto collection = error == LoadErrorCode::None ? std::dynamic_pointer_cast<LanguageItemCollection>(obj) : nullptr;
    // The table exists here: LoadCollection made it before loading, and the reset that drops it
    // was ruled out above.
    auto& dict = *st.collectionDict;
    dict.emplace(itype, collection);  // an entry that appeared meanwhile stays
    if (callback) callback(collection != nullptr, itype);
  });
}

// A failure marker counts as well, so true means that a load has ended, not that texts are
// available.
bool LanguageMgr::IsCollectionLoaded(int32_t itype) {
  const State& s = S();
  return s.collectionDict && s.collectionDict->count(itype) > 0;
}

// Binary search, so the ids must be ascending. With ids 10, 20, 30, 40 and key 30, mid is 1 (20,
// too small), low becomes 2, and the next mid, 2, matches.
std::optional<std::string> LanguageMgr::GetContentByKey(const LanguageItemCollection& collection, uint64_t iKey) {
  if (iKey < collection.minKey || iKey > collection.maxKey || collection.listItem.empty()) return std::nullopt;
  const auto& items = collection.listItem;
  // Signed, because high reaches -1 when the key is below the first id; an unsigned value would
  // wrap and the loop would not end.
  int64_t low = 0, high = static_cast<int64_t>(items.size()) - 1;
  while (low <= high) {
    const int64_t mid = low + (high - low) / 2;
    const uint64_t id = items[static_cast<size_t>(mid)].id;
    if (id == iKey) return items[static_cast<size_t>(mid)].content;
    if (id < iKey) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return std::nullopt;
}

// None covers three cases: collection not loaded, its load failed, or key not in it.
std::optional<std::string> LanguageMgr::GetContent(uint64_t ukey) {
  const State& s = S();
  if (!s.collectionDict) return std::nullopt;
  auto it = s.collectionDict->find(TypeOfKey(ukey));
  if (it == s.collectionDict->end() || !it->second) return std::nullopt;
  return GetContentByKey(*it->second, ukey);
}

void LanguageMgr::GetContentAsync(uint64_t ukey, ContentCallback callback) {
  LoadCollection(TypeOfKey(ukey), [ukey, callback](bool success, int32_t) {
    if (!callback) return;
    if (!success) {
      callback(false, ukey, std::nullopt);
      return;
    }
    // Success speaks for the collection only; the content is still none when the key is not in it.
    callback(true, ukey, GetContent(ukey));
  });
}

void LanguageMgr::GetPrefabDenpendentTypesAsync(const std::string& prefabPath, TypesCallback callback) {
  State& s = S();
  if (s.prefabDependentInfo) {
    std::optional<std::vector<int32_t>> types;
    if (auto it = s.prefabDependentInfo->find(prefabPath); it != s.prefabDependentInfo->end()) {
      types = it->second.dependentTypes;
    }
    if (callback) callback(prefabPath, types);
    return;
  }
  // Queued before the load starts, so OnManifest finds this request however soon it runs.
  s.waiting.emplace_back(prefabPath, std::move(callback));
  if (s.loadingLanguageManifest) return;
  s.loadingLanguageManifest = true;
  const uint64_t resets = s.resets;
  ResourceMgr::LoadAsync(RESOURCE_PREFABMANIFEST_ASSET_PATH,
                         [resets](const std::string&, const AssetObject& obj, LoadErrorCode error, const LoadArg&) {
                           if (S().resets == resets) OnManifest(obj, error);
                         });
}

void LanguageMgr::ResetForTests() {
  State& s = S();
  const uint64_t resets = s.resets + 1;
  s = State();
  // Carried over and raised by one, because the fresh state starts generation at 0 again and that
  // alone could not tell old loads from new ones.
  s.resets = resets;
}

}  // namespace QuonCore::MultiLanguage
