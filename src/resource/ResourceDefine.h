#pragma once
#include <cstdint>
#include <string>

#include "engine/core/FrameTask.h"

namespace QuonCore::Resource {

// Folder and file names of the build tree (inside the package content folder) and the
// update tree (under the persistent data folder). Main thread; the update-side names
// are empty until Init.
class ResourceDefine {
 public:
  static inline const std::string EXT_ASSETBUNDLE = ".bundle";
  static inline const std::string BUNDLE_RESOURCE_INFO = "resourceinfo.bundle";
  static inline const std::string ASSET_RESOURCE_INFO = "ResourceInfo.asset";
  static inline const std::string EDITOR_RESOURCE_INFO = "Assets/Editor/Build/ResourceInfo.asset";
  static inline const std::string BUNDLE_BUNDLE_INFO = "bundleinfo.bundle";
  static inline const std::string ASSET_BUNDLE_INFO = "BundleInfo.asset";
  static inline const std::string EDITOR_BUNDLE_INFO = "Assets/Editor/Build/BundleInfo.asset";
  static inline const std::string BUNDLE_SHADER = "shader.bundle";
  static inline const std::string ASSET_SHADER = "shader.asset";
  static inline const std::string EDITOR_SHADER = "Assets/Shader/shader.asset";
  static inline const std::string RESOURCE_BUILTIN = "Builtin/";
  static inline const std::string LUA_FILE_NAME = "data.yfs";
  static inline const std::string APP_FILE_NAME = "update.json";
  static inline const std::string LOCAL_ASSETBUNDLE_INFO_FILE_NAME = "original.list";

  // Build side, from the package content folder.
  static std::string BUILD_FOLDER;
  static std::string BUILD_COM_FOLDER;
  static std::string ASSET_BUILD_FOLDER;
  static std::string SCRIPT_BUILD_FOLDER;
  static std::string INFO_BUILD_FOLDER;
  // Update side, from the persistent data folder.
  static std::string UPDATE_FOLDER;
  static std::string UPDATE_COM_FOLDER;
  static std::string ASSET_UPDATE_FOLDER;
  static std::string SCRIPT_UPDATE_FOLDER;
  static std::string INFO_UPDATE_FOLDER;
  static std::string TEMP_FOLDER;

  // How often the resource layer checks a wait on loads it does not own (bundle opens,
  // facade loads): RESOURCE_POLL_MS of the build settings, which a tool may override
  // before boot; 0 is every frame.
  static int32_t pollMilliseconds;
  // What such a wait yields between two checks.
  static Engine::WaitValue PollWait();

  // Computes the update-side names from GlobalDefine's persistent data folder (all
  // empty when it is empty) and the build side from the current package content folder.
  static void Init();
};

}  // namespace QuonCore::Resource
