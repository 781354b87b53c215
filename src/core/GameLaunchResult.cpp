/*
 * Maps each launch result to the spelling of its enumerator, as a string literal that callers need
 * not free or copy.
 */
#include "GameLaunchResult.h"

namespace QuonCore {

const char* GameLaunchResultName(GameLaunchResult result) {
  // With no default case, compilers that check enum switches can warn when a new enumerator has no
  // name here.
  switch (result) {
    case GameLaunchResult::None: return "None";
    case GameLaunchResult::Completed: return "Completed";
    case GameLaunchResult::PersistPathError: return "PersistPathError";
    case GameLaunchResult::BaseBundleNotExist: return "BaseBundleNotExist";
    case GameLaunchResult::BaseBundleLoadFail: return "BaseBundleLoadFail";
    case GameLaunchResult::InfoBundleNotExist: return "InfoBundleNotExist";
    case GameLaunchResult::InfoBundleLoadFail: return "InfoBundleLoadFail";
    case GameLaunchResult::ScriptLoadFail: return "ScriptLoadFail";
    case GameLaunchResult::ResourceInfoLoadFail: return "ResourceInfoLoadFail";
    case GameLaunchResult::BuildJsonNotFound: return "BuildJsonNotFound";
    case GameLaunchResult::BuildJsonParseError: return "BuildJsonParseError";
    case GameLaunchResult::UpdateJsonParseError: return "UpdateJsonParseError";
    case GameLaunchResult::WebInitFail: return "WebInitFail";
  }
  // Reached by a number cast to the enum without a matching enumerator, such as 13.
  return "Unknown";
}

}  // namespace QuonCore
