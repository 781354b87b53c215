/*
 * Answers two yes-or-no questions, one by a physics box cast and one by looking for a marker entry
 * on disk.
 */
#include "Utility.h"

#include "engine/physics/Collider2D.h"
#include "storage/IOUtils.h"

namespace Assets::Source::Utility {

bool Utility::BoxCast2D(Engine::Vector2 position, Engine::Vector2 size, float angle, Engine::Vector2 direction,
                        float distance, int32_t mask) {
  return Engine::Physics2D::BoxCast(position, size, angle, direction, distance, mask).has_value();
}

bool Utility::IsMiniVersion() {
  const std::string root = QuonCore::Util::IOUtils::ASSET_ROOT();
  // An empty root answers false without a lookup, which would otherwise search the working
  // directory.
  return !root.empty() && QuonCore::Util::IOUtils::Exists(root + "mini");
}

}  // namespace Assets::Source::Utility
