#pragma once
// The package asset reader: the AssetMgr_ entry points over the package content folder
// that the host configures as "packagePath", either a plain directory or a zip file
// whose root is the folder. Names are relative to that root with "/" separators; a
// trailing "/" is ignored, and an absolute name or one with a ".." segment names
// nothing. Directories list their files only (no sub-folders), sorted by name.
// Any thread: a handle is used by one thread at a time, different handles at once.
// Unknown handles and 0 are ignored or give 0.
#include <cstdint>

#include "PluginExports.h"

QUON_PLUGIN_EXPORT intptr_t AssetMgr_OpenDir(const char* dirName);  // "" is the root
// Library-owned, valid until the directory is closed; null after the last name.
QUON_PLUGIN_EXPORT const char* AssetMgr_GetNextFileName(intptr_t assetDir);
QUON_PLUGIN_EXPORT void AssetMgr_Rewind(intptr_t assetDir);
QUON_PLUGIN_EXPORT void AssetMgr_CloseDir(intptr_t assetDir);

QUON_PLUGIN_EXPORT intptr_t AssetMgr_OpenAsset(const char* fileName);
QUON_PLUGIN_EXPORT int32_t AssetMgr_GetLength(intptr_t asset);  // capped at INT32_MAX
// Bytes read, 0 at the end and after a read failure (a damaged zip entry).
QUON_PLUGIN_EXPORT int32_t AssetMgr_Read(intptr_t asset, uint8_t* buffer, int32_t count);
// whence: 0 from the start, 1 from the position, 2 from the end; clamped to the asset.
QUON_PLUGIN_EXPORT void AssetMgr_Seek(intptr_t asset, int32_t offset, int32_t whence);
QUON_PLUGIN_EXPORT int32_t AssetMgr_GetRemainingLength(intptr_t asset);
QUON_PLUGIN_EXPORT void AssetMgr_CloseAsset(intptr_t asset);

// 1 for an existing file or directory (the root included), else 0.
QUON_PLUGIN_EXPORT int32_t AssetMgr_ExistAtPath(const char* path);
