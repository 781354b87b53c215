#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "LoadErrorCode.h"
#include "ResourceInfo.h"
#include "core/GameLaunchResult.h"
#include "engine/core/FrameTask.h"

namespace QuonCore::Resource {

// The content versions of an "update.json": only "version" and "appversion" are read.
struct BuildInfo {
  int32_t version = 0;
  std::string appversion;

  // Throws std::invalid_argument for a text that is not a JSON object, a "version" that
  // is not a 32-bit integer (number or decimal text), an "appversion" that is not a
  // text, or one whose dot-separated segments are not all unsigned 32-bit decimals (an
  // empty text is allowed). Missing keys read as 0 and "".
  static BuildInfo Parse(const std::string& text);
};

// The resource facade: brings the resource layer up at launch (data paths, bundle
// table, catalog, shaders, font settings) and loads content by script-facing asset
// path, from the built-in folder ("Builtin/" paths) or from bundles through the
// catalog. Main thread only; callbacks run on the main thread.
class ResourceMgr {
 public:
  // Starts the initialisation chain as a frame task unless initialised or already
  // started; it reports failures, or Completed once, through `callback`. After a
  // failure a further Init does nothing until Release.
  static void Init(const LaunchCallback& callback);
  static void Update();
  // Stops the chain, drops the catalog and the shader registry, releases the bundle
  // and atlas managers. The language and the font list stay.
  static void Release();
  static bool isInited();
  // True from Init to Release (the chain's handle is kept, even after a failure).
  static bool isInitStarted();
  static bool useAssetBundle();
  // Off sends every load to the built-in folder; no launch path switches it off.
  static void set_useAssetBundle(bool value);

  static const std::string& curLang();
  // Also the atlas manager's language; nothing loaded is reloaded.
  static void SetLanguage(const std::string& lang);
  static const std::vector<FontInfo>& fontInfos();

  // The catalog entry of `path` (exact, case-sensitive); both outputs are emptied
  // first. True when found.
  static bool ParseAssetPath(const std::string& path, std::string& bundleName, std::string& assetName);
  // 1, 0 or -1; missing trailing segments count as 0 ("1.2" equals "1.2.0"). A segment
  // that is not an unsigned 32-bit decimal counts as 0.
  static int32_t CompareVersion(const std::string& version1, const std::string& version2);

  // The steps of the chain, as frame tasks (also run alone by tests).
  static Engine::FrameTask ProcessInit(LaunchCallback callback);
  static Engine::FrameTask PrepareDataPath(LaunchCallback callback);

  // Asynchronous load by asset path; nothing happens without a callback. Errors of the
  // arguments are answered inside the call, everything else in a later frame (a
  // built-in load no earlier than the end of the frame it was asked in).
  static void LoadAsync(const std::string& path, LoadCallback callback, LoadArg arg = {});
  // Synchronous load; for bundles `errorCode` is written only on failure, for the
  // built-in folder always.
  static AssetObject Load(const std::string& path, LoadErrorCode& errorCode);
  // Whole-bundle loads by bundle name (not an asset path).
  static void LoadAllAsync(const std::string& bundleName, LoadArrayCallback callback, LoadArg arg = {});
  static void LoadAll(const std::string& bundleName, AssetNames& assetNames, AssetObjects& assetObjs,
                      LoadErrorCode& errorCode);
  // Built-in loads cannot be cancelled.
  static void CancelLoadAsync(const std::string& path);
};

}  // namespace QuonCore::Resource
