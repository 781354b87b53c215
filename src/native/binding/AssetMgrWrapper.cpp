/*
 * Forwards package asset calls to C entry points of the plugin library. Each method passes its
 * arguments unchanged to one file-local entry object, which carries the symbol name and the C
 * signature. No state is kept here between calls, so the handle from an open call is what links
 * the later reads, seeks and listings until it goes to the matching close call.
 */
#include "AssetMgrWrapper.h"

#include "NativeLibrary.h"

namespace QuonCore::Native::Android {
namespace {

// The stringized name is the symbol that gets bound, so renaming an entry changes what is looked
// up: AssetMgr_Read yields kAssetMgr_Read holding "AssetMgr_Read". constinit rejects any entry
// that would need run-time initialization.
#define QUON_ENTRY(name, signature) \
  constinit NativeEntry<signature> k##name { #name }

QUON_ENTRY(AssetMgr_OpenDir, intptr_t(const char*));
QUON_ENTRY(AssetMgr_GetNextFileName, const char*(intptr_t));
QUON_ENTRY(AssetMgr_Rewind, void(intptr_t));
QUON_ENTRY(AssetMgr_CloseDir, void(intptr_t));
QUON_ENTRY(AssetMgr_OpenAsset, intptr_t(const char*));
QUON_ENTRY(AssetMgr_GetLength, int32_t(intptr_t));
QUON_ENTRY(AssetMgr_Read, int32_t(intptr_t, uint8_t*, int32_t));
QUON_ENTRY(AssetMgr_Seek, void(intptr_t, int32_t, int32_t));
QUON_ENTRY(AssetMgr_GetRemainingLength, int32_t(intptr_t));
QUON_ENTRY(AssetMgr_CloseAsset, void(intptr_t));
QUON_ENTRY(AssetMgr_ExistAtPath, int32_t(const char*));

#undef QUON_ENTRY

}  // namespace

intptr_t AssetMgrWrapper::AssetMgr_OpenDir(const char* dirName) { return kAssetMgr_OpenDir(dirName); }
const char* AssetMgrWrapper::AssetMgr_GetNextFileName(intptr_t assetDir) { return kAssetMgr_GetNextFileName(assetDir); }
void AssetMgrWrapper::AssetMgr_Rewind(intptr_t assetDir) { kAssetMgr_Rewind(assetDir); }
void AssetMgrWrapper::AssetMgr_CloseDir(intptr_t assetDir) { kAssetMgr_CloseDir(assetDir); }
intptr_t AssetMgrWrapper::AssetMgr_OpenAsset(const char* fileName) { return kAssetMgr_OpenAsset(fileName); }
int32_t AssetMgrWrapper::AssetMgr_GetLength(intptr_t asset) { return kAssetMgr_GetLength(asset); }
int32_t AssetMgrWrapper::AssetMgr_Read(intptr_t asset, uint8_t* buffer, int32_t count) {
  return kAssetMgr_Read(asset, buffer, count);
}
void AssetMgrWrapper::AssetMgr_Seek(intptr_t asset, int32_t offset, int32_t whence) {
  kAssetMgr_Seek(asset, offset, whence);
}
int32_t AssetMgrWrapper::AssetMgr_GetRemainingLength(intptr_t asset) { return kAssetMgr_GetRemainingLength(asset); }
void AssetMgrWrapper::AssetMgr_CloseAsset(intptr_t asset) { kAssetMgr_CloseAsset(asset); }
// The C side answers with a 32-bit int; any non-zero value is true.
bool AssetMgrWrapper::AssetMgr_ExistAtPath(const char* path) { return kAssetMgr_ExistAtPath(path) != 0; }

}  // namespace QuonCore::Native::Android
