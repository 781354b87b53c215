/*
 * Joins the package and persistent roots into the folder names used by the resource layer, and
 * turns the poll setting into a wait value. The names are empty until Init runs; a further Init
 * assigns every one again from the current roots.
 */
#include "ResourceDefine.h"

#include "QuonSettings.h"
#include "core/GlobalDefine.h"
#include "engine/core/Application.h"

namespace QuonCore::Resource {

std::string ResourceDefine::BUILD_FOLDER;
std::string ResourceDefine::BUILD_COM_FOLDER;
std::string ResourceDefine::ASSET_BUILD_FOLDER;
std::string ResourceDefine::SCRIPT_BUILD_FOLDER;
std::string ResourceDefine::INFO_BUILD_FOLDER;
std::string ResourceDefine::UPDATE_FOLDER;
std::string ResourceDefine::UPDATE_COM_FOLDER;
std::string ResourceDefine::ASSET_UPDATE_FOLDER;
std::string ResourceDefine::SCRIPT_UPDATE_FOLDER;
std::string ResourceDefine::INFO_UPDATE_FOLDER;
std::string ResourceDefine::TEMP_FOLDER;
int32_t ResourceDefine::pollMilliseconds = static_cast<int32_t>(QuonSettings::RESOURCE_POLL_MS);

// Checks the build constant only. A value written to pollMilliseconds at run time bypasses this,
// which is why PollWait also handles negative numbers.
static_assert(QuonSettings::RESOURCE_POLL_MS >= 0 && QuonSettings::RESOURCE_POLL_MS <= 60000,
              "RESOURCE_POLL_MS must be 0 to 60000");

Engine::WaitValue ResourceDefine::PollWait() {
  if (pollMilliseconds <= 0) return Engine::NextFrame{};
  // Milliseconds to seconds: 50 gives 0.05. The float divisor keeps the fraction that integer
  // division would drop.
  return Engine::WaitForSeconds{static_cast<float>(pollMilliseconds) / 1000.f};
}

void ResourceDefine::Init() {
  // The folder word "Android" is fixed; it does not follow the running platform.
  const std::string& package = Engine::Application::packageContentPath();
  // Folder names end in "/", so a file name can be appended directly.
  BUILD_FOLDER = package + "/Android/";
  BUILD_COM_FOLDER = package + "/Com/";
  ASSET_BUILD_FOLDER = BUILD_FOLDER + "AssetBundle/";
  SCRIPT_BUILD_FOLDER = BUILD_FOLDER + "Script/";
  INFO_BUILD_FOLDER = BUILD_FOLDER + "Update/";

  const std::string& root = GlobalDefine::persistentDataPath();
  if (root.empty()) {
    // No persistent data folder: no update tree, rather than folders at the
    // file-system root.
    UPDATE_FOLDER = UPDATE_COM_FOLDER = ASSET_UPDATE_FOLDER = SCRIPT_UPDATE_FOLDER = INFO_UPDATE_FOLDER = TEMP_FOLDER =
        "";
    return;
  }
  UPDATE_FOLDER = root + "/Android/";
  UPDATE_COM_FOLDER = root + "/Com/";
  ASSET_UPDATE_FOLDER = UPDATE_FOLDER + "AssetBundle/";
  SCRIPT_UPDATE_FOLDER = UPDATE_FOLDER + "Script/";
  INFO_UPDATE_FOLDER = UPDATE_FOLDER + "Update/";
  TEMP_FOLDER = root + "/Temp/";
}

}  // namespace QuonCore::Resource
