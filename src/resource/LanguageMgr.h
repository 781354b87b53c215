#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LanguageItemCollection.h"

namespace QuonCore::MultiLanguage {

// Localised texts by numeric key: one collection per text type and language, loaded on
// demand through ResourceMgr and kept until the language changes; and the manifest of
// which text types each screen template needs. Main thread only.
class LanguageMgr {
 public:
  static constexpr uint64_t TYPE_KEY_BASE = 100000000;
  static inline const std::string RESOURCE_TEXTDATA_ROOT_PATH = "TextData";
  static inline const std::string RESOURCE_PREFABMANIFEST_ASSET_PATH = "TextData/LanguageManifest.asset";

  using CollectionCallback = std::function<void(bool success, int32_t itype)>;
  using ContentCallback = std::function<void(bool success, uint64_t ukey, const std::optional<std::string>& content)>;
  using TypesCallback =
      std::function<void(const std::string& prefabPath, const std::optional<std::vector<int32_t>>& types)>;

  // Another code than the current one drops every loaded collection.
  static void SetLan(const std::string& sLan);
  static const std::optional<std::string>& GetLan();
  // The asset path of a type's collection in the current language.
  static std::string CollectionPath(int32_t itype);
  static int32_t TypeOfKey(uint64_t ukey) { return static_cast<int32_t>(ukey / TYPE_KEY_BASE); }

  // Answers at once when the type has an entry (a failed load stays failed until the
  // language changes); else when the load ends. A collection asked for in one language
  // and arriving after a change of language is not kept: the request is made again in
  // the new language.
  static void LoadCollection(int32_t itype, CollectionCallback callback);
  // True for a loaded type and for one whose load failed.
  static bool IsCollectionLoaded(int32_t itype);
  static std::optional<std::string> GetContent(uint64_t ukey);
  static void GetContentAsync(uint64_t ukey, ContentCallback callback);
  // Requests wait for the manifest; a failed manifest load is logged and the requests
  // are answered after a later successful one (started by the next call).
  static void GetPrefabDenpendentTypesAsync(const std::string& prefabPath, TypesCallback callback);

  // The binary search of one collection.
  static std::optional<std::string> GetContentByKey(const LanguageItemCollection& collection, uint64_t iKey);

  // Forgets everything (language, collections, manifest, waiting requests); answers
  // still in flight are then ignored. For tests and a fresh start.
  static void ResetForTests();
};

}  // namespace QuonCore::MultiLanguage
