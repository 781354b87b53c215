#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/Object.h"

namespace Engine {

class AsyncOperation;

// Base of every loadable asset: textures, clips, templates, data assets... Destroying
// one marks it destroyed (Object::IsNull then holds) and frees its payload; holders
// keep a valid pointer to an empty shell. Main thread only.
class Asset : public Object {
 public:
  using Object::Object;
  // Ignored for none or an asset already destroyed.
  static void Destroy(Asset* asset);

 protected:
  // Frees the payload; called once, by Destroy.
  virtual void ReleaseData() {}
};

// Keeps every asset loaded from a bundle or the built-in folder alive, as the engine's
// object memory does, until closing its bundle destroys it or UnloadUnused finds that
// nothing else refers to it. Assets made by code are not tracked: they live as long as
// their holders. Main thread only.
class AssetRegistry {
 public:
  static void Track(const std::shared_ptr<Asset>& asset);
  // Drops the assets only the registry holds, repeating until none is left (a freed
  // template may have been the last holder of a texture). Returns how many went.
  static size_t UnloadUnused();
  // UnloadUnused now, as an operation that is done in a later frame.
  static std::shared_ptr<AsyncOperation> UnloadUnusedAsync();
  static size_t Count();
  // Forgets every tracked asset (a fresh process state for tests).
  static void Clear();

 private:
  friend class Asset;
  static void Forget(const Asset* asset);
};

}  // namespace Engine
