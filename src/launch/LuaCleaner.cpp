#include "LuaCleaner.h"

#include "scriptapi/LanguageApi.h"
#include "scriptapi/ResourceApi.h"
#include "scriptapi/VideoApi.h"

namespace QuonCore {

// The script APIs keep one script callback per kind of result; each holds a Lua
// function, which must go before the runtime does.
void LuaCleaner::Clean() {
  Api::ResourceApi::SetLoadCallback(nullptr);
  Api::ResourceApi::SetLoadAllCallback(nullptr);
  Api::ResourceApi::SetLoadAtlasCallback(nullptr);
  Api::ResourceApi::SetAssetBundlePreparedCB(nullptr);
  Api::LanguageApi::SetLoadCollectionCallback(nullptr);
  Api::LanguageApi::SetLoadContentCallback(nullptr);
  Api::LanguageApi::SetLoadPrefabDependentTypesCallback(nullptr);
  // The launch video comes after the resource layer in the boot sequence.
  Api::VideoApi::Release();
}

}  // namespace QuonCore
