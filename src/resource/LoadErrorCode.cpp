/*
 * Maps each load error to its fixed name for use in messages.
 */
#include "LoadErrorCode.h"

namespace QuonCore::Resource {

const char* LoadErrorCodeName(LoadErrorCode code) {
  // There is no default label, so compilers that check enum switches can report a code added
  // without a name.
  switch (code) {
    case LoadErrorCode::None: return "None";
    case LoadErrorCode::ArgumentError: return "ArgumentError";
    case LoadErrorCode::BundleNotExist: return "BundleNotExist";
    case LoadErrorCode::BundleOpenFail: return "BundleOpenFail";
    case LoadErrorCode::AssetNotExist: return "AssetNotExist";
    case LoadErrorCode::DependencyNotExist: return "DependencyNotExist";
    case LoadErrorCode::DependencyOpenFail: return "DependencyOpenFail";
    case LoadErrorCode::Cancel: return "Cancel";
    case LoadErrorCode::NotInit: return "NotInit";
    case LoadErrorCode::LoadConflict: return "LoadConflict";
  }
  // Reached only by a value outside the enum, such as a cast 10.
  return "None";
}

}  // namespace QuonCore::Resource
