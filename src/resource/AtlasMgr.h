#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ResourceInfo.h"
#include "engine/assets/SpriteAtlas.h"

namespace QuonCore::Resource {

// Serves the catalog's sprite atlases by tag (name or path) to script requests and to
// the engine's late-binding requests, loading through ResourceMgr on first use and
// remembering atlases weakly so the engine may free them. An atlas of another language
// than the current one is refused. Main thread only.
class AtlasMgr {
 public:
  using AtlasCallback = std::function<void(const std::string& tag, const std::shared_ptr<Engine::SpriteAtlas>& atlas)>;

  // Ignored when initialised; subscribes to the engine's atlas requests.
  static void Init(const std::vector<SpriteAtlasInfo>& infoArray);
  static void Release();
  static void SetLanguage(const std::string& lang);
  static const std::string& curLang();
  static bool isInited();
  // Always answers: at once for a remembered atlas or any refusal (none, nothing
  // logged), else when the load ends (none on failure).
  static void LoadAtlas(const std::string& tag, AtlasCallback callback);
  // The catalog path of the atlas a tag (name or path) names; none for an unknown tag
  // or before Init.
  static std::optional<std::string> PathOf(const std::string& tag);
  // The engine's request: `deliver` gets the atlas, or none with an error logged for a
  // missing set-up, unknown tag or language mismatch; a failed load is logged and
  // leaves the request unanswered.
  static void LoadAtlasInner(const std::string& tag, const Engine::SpriteAtlasManager::Deliver& deliver);
};

}  // namespace QuonCore::Resource
