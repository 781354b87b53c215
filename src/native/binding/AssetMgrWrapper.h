#pragma once
#include <cstdint>

namespace QuonCore::Native::Android {

// The plugin library's package asset reader, bound by exact name on first call.
// Names are package paths: relative to the package content folder, "/" separators,
// caller-owned UTF-8 valid only for the call. Handles are 0 for none and owned by the
// caller until closed. Without the library every call does nothing and gives 0, so
// package files read as missing. Any thread; one handle on one thread at a time.
class AssetMgrWrapper {
 public:
  // "" is the package root; 0 when the folder cannot be opened.
  static intptr_t AssetMgr_OpenDir(const char* dirName);
  // The next file name, without folder part, owned by the library; null after the last.
  static const char* AssetMgr_GetNextFileName(intptr_t assetDir);
  static void AssetMgr_Rewind(intptr_t assetDir);
  static void AssetMgr_CloseDir(intptr_t assetDir);

  // 0 when there is no such asset.
  static intptr_t AssetMgr_OpenAsset(const char* fileName);
  static int32_t AssetMgr_GetLength(intptr_t asset);
  // Bytes actually read into buffer; 0 at the end.
  static int32_t AssetMgr_Read(intptr_t asset, uint8_t* buffer, int32_t count);
  static void AssetMgr_Seek(intptr_t asset, int32_t offset, int32_t whence);
  static int32_t AssetMgr_GetRemainingLength(intptr_t asset);
  static void AssetMgr_CloseAsset(intptr_t asset);

  // An existing file or folder; the path has no trailing slash.
  static bool AssetMgr_ExistAtPath(const char* path);
};

}  // namespace QuonCore::Native::Android
