#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace QuonCore::Resource {

// Result of every resource load; the scripts see these names and values.
enum class LoadErrorCode : int32_t {
  None = 0,
  ArgumentError = 1,
  BundleNotExist = 2,
  BundleOpenFail = 3,
  AssetNotExist = 4,
  DependencyNotExist = 5,
  DependencyOpenFail = 6,
  Cancel = 7,
  NotInit = 8,
  LoadConflict = 9,
};

// The member's name ("AssetNotExist"), as messages print it.
const char* LoadErrorCodeName(LoadErrorCode code);

// The caller's argument, handed back untouched.
using LoadArg = std::any;
using AssetObject = std::shared_ptr<Engine::Object>;
// Whole-bundle results; none is nullptr. Shared, so every request of one delivery
// receives the very same arrays.
using AssetNames = std::shared_ptr<const std::vector<std::string>>;
using AssetObjects = std::shared_ptr<const std::vector<AssetObject>>;

// (assetPath as the caller gave it, the object or none, the error, arg).
using LoadCallback = std::function<void(const std::string& assetPath, const AssetObject& assetObj, LoadErrorCode error,
                                        const LoadArg& arg)>;
// (bundleName, names or none, objects of the same length or none, the error, arg).
using LoadArrayCallback = std::function<void(const std::string& bundleName, const AssetNames& assetNames,
                                             const AssetObjects& assetObjs, LoadErrorCode error, const LoadArg& arg)>;

}  // namespace QuonCore::Resource
