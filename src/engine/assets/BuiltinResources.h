#pragma once
#include <memory>
#include <optional>
#include <string>

#include "AsyncOperation.h"
#include "engine/core/Object.h"

namespace Engine {

// The game's built-in resources: files below Application::builtinPath(), asked for by
// their path relative to it without the file extension ("Builtin/UI/Notify/NotifyView"
// finds "Builtin/UI/Notify/NotifyView.prefab"). Files are read as the bundle builder
// reads its sources (AssetSource). The same object is handed out while it lives.
// Main thread only.
class BuiltinResources {
 public:
  // None for an empty or escaping path ("..", absolute), no matching file, or a file
  // that does not read as an asset (a warning says why).
  static std::shared_ptr<Object> Load(const std::string& path);
  template <typename T>
  static std::shared_ptr<T> Load(const std::string& path) {
    return std::dynamic_pointer_cast<T>(Load(path));
  }
  // Finds and reads the file on the shared worker pool; the asset is made on the main
  // thread when the request is polled in a later frame.
  static std::shared_ptr<AssetLoadRequest> LoadAsync(const std::string& path);

  // The file below `root` that `path` names: the first, by name, of the files in its
  // folder whose name as it is, without a ".json" suffix, or without that and its
  // extension equals the path's last segment. Any thread.
  static std::optional<std::string> FindFile(const std::string& root, const std::string& path);
  // Forgets which objects were handed out (they live on).
  static void ClearCache();
};

}  // namespace Engine
