#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Asset.h"
#include "SerializedValue.h"
#include "Texture2D.h"
#include "engine/core/Vector.h"

namespace Engine {

// A rectangle of a texture drawn as an image. Main thread only.
class Sprite : public Asset {
 public:
  using Asset::Asset;

  Rect rect;                  // in texture pixels
  Vector2 pivot{0.5f, 0.5f};  // normalised within rect
  Vector4 border;             // left, bottom, right, top, in pixels
  float pixelsPerUnit = 100;
  std::shared_ptr<Texture2D> texture;
  std::string atlasTag;  // the atlas that packs it; empty for a loose sprite

  const Rect& textureRect() const { return rect; }
  // Minimum u, minimum v, maximum u, maximum v of rect in its texture; zero without one.
  Vector4 outerUV() const;
};

// A set of sprites packed on shared textures, found by its tag (the object's name).
// Main thread only.
class SpriteAtlas : public Asset {
 public:
  using Asset::Asset;

  // Fields: "texture" (asset reference, the default of every sprite), "sprites" (array
  // of {"name", "rect": [x, y, w, h], "pivot": [x, y], "border": [l, b, r, t],
  // "pixelsPerUnit", "texture"}), "lang" (kept as language()).
  static std::shared_ptr<SpriteAtlas> FromFields(std::string name, const SerializedValue& fields);

  const std::string& tag() const { return name(); }
  const std::string& language() const { return language_; }
  int32_t spriteCount() const { return static_cast<int32_t>(sprites_.size()); }
  const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return sprites_; }
  // The first sprite of that name; none when absent or the atlas is destroyed.
  std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
  bool CanBindTo(const Sprite* sprite) const;

  // A sprite field of a template: a reference to a sprite asset, or an object holding a
  // reference to an atlas under kRefAtlas and the sprite's name under kRefSprite (what a
  // description's {"$asset": ATLAS, "$sprite": NAME} becomes). None when either is missing.
  static constexpr std::string_view kRefAtlas = "atlas", kRefSprite = "sprite";
  static std::shared_ptr<Sprite> SpriteOfField(const SerializedValue& field);

 protected:
  void ReleaseData() override { sprites_.clear(); }

 private:
  std::vector<std::shared_ptr<Sprite>> sprites_;
  std::string language_;
};

// The engine's late binding of atlases: when a sprite refers to an atlas that is not
// loaded, RequestAtlas asks the subscribers, which answer through `deliver`. Main
// thread only.
class SpriteAtlasManager {
 public:
  using Deliver = std::function<void(const std::shared_ptr<SpriteAtlas>& atlas)>;
  using RequestHandler = std::function<void(const std::string& tag, const Deliver& deliver)>;

  // Returns an id for Unsubscribe.
  static int Subscribe(RequestHandler handler);
  static void Unsubscribe(int id);
  static size_t SubscriberCount();
  // Raises the request to every subscriber in subscription order; false when none
  // listens. A delivered live atlas becomes BoundAtlas(tag).
  static bool RequestAtlas(const std::string& tag);
  static std::shared_ptr<SpriteAtlas> BoundAtlas(const std::string& tag);
  static void Reset();
};

}  // namespace Engine
