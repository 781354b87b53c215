/*
 * Connects scripts to LanguageMgr. An asynchronous request passes one of this class's static
 * functions as its completion, and that function forwards the result to whichever script callback
 * is stored when the answer arrives. A callback set after the request therefore still gets the
 * answer, and a result with no callback stored is dropped. Each result carries its type, key or
 * path, which lets one callback tell several requests apart.
 */
#include "LanguageApi.h"

#include "resource/LanguageMgr.h"

namespace QuonCore::Api {
namespace {

using MultiLanguage::LanguageMgr;

struct Callbacks {
  LanguageApi::CollectionCallback luaLoadCollectionCallback;
  LanguageApi::ContentCallback luaLoadContentCallback;
  LanguageApi::TypesCallback luaLoadPrefabDependentTextCollectionCallback;
};

Callbacks& S() {
  static Callbacks callbacks;
  return callbacks;
}

}  // namespace

void LanguageApi::SetLan(const std::string& slan) { LanguageMgr::SetLan(slan); }
std::optional<std::string> LanguageApi::GetLan() { return LanguageMgr::GetLan(); }
void LanguageApi::SetLoadCollectionCallback(CollectionCallback action) {
  S().luaLoadCollectionCallback = std::move(action);
}
void LanguageApi::SetLoadContentCallback(ContentCallback action) { S().luaLoadContentCallback = std::move(action); }
void LanguageApi::SetLoadPrefabDependentTypesCallback(TypesCallback action) {
  S().luaLoadPrefabDependentTextCollectionCallback = std::move(action);
}

void LanguageApi::LoadCollection(int32_t itype) { LanguageMgr::LoadCollection(itype, &OnCollectionLoaded); }
void LanguageApi::GetContentAsync(uint64_t ukey) { LanguageMgr::GetContentAsync(ukey, &OnLoadContent); }
void LanguageApi::GetDependentTextCollection(const std::string& prefabPath) {
  LanguageMgr::GetPrefabDenpendentTypesAsync(prefabPath, &OnGetDependentTextCollection);
}
// This query and GetContent return their answer directly and use no stored callback.
bool LanguageApi::IsCollectionLoaded(int32_t itype) { return LanguageMgr::IsCollectionLoaded(itype); }
std::optional<std::string> LanguageApi::GetContent(uint64_t ukey) { return LanguageMgr::GetContent(ukey); }

// Each copies the callback first: the script may replace it from inside.
void LanguageApi::OnCollectionLoaded(bool success, int32_t itype) {
  // An empty std::function tests false here; calling it would throw.
  if (auto cb = S().luaLoadCollectionCallback) cb(success, itype);
}
void LanguageApi::OnLoadContent(bool success, uint64_t ukey, const std::optional<std::string>& content) {
  // The optional text is passed on as it came, so the script must allow for none.
  if (auto cb = S().luaLoadContentCallback) cb(success, ukey, content);
}
void LanguageApi::OnGetDependentTextCollection(const std::string& prefabPath,
                                               const std::optional<std::vector<int32_t>>& lanTypes) {
  // Missing types stay distinct from an empty list.
  if (auto cb = S().luaLoadPrefabDependentTextCollectionCallback) cb(prefabPath, lanTypes);
}

}  // namespace QuonCore::Api
