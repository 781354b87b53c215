/*
 * Builds sprites and atlases from asset field trees, finds sprites by name, and keeps the late
 * binding from atlas tags to atlases. RequestAtlas hands each subscriber a deliver callback; an
 * atlas passed to it is stored under the tag, where BoundAtlas finds it. The subscriber list and
 * the bindings are shared statics without a lock. A binding is a weak pointer, so someone else
 * must keep the atlas alive.
 */
#include "SpriteAtlas.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Engine {

namespace {
// Falls back for non-finite numbers and magnitudes of 1e9 or more, such as 2e9, before narrowing
// to float.
float F(const SerializedValue& v, float fallback) {
  const double d = v.AsFloat(fallback);
  return std::isfinite(d) && std::fabs(d) < 1e9 ? static_cast<float>(d) : fallback;
}

// Fewer than four items give a default Rect. Only the size is clamped: [10, 20, -5, 8] becomes x
// 10, y 20, width 0, height 8.
Rect ReadRect(const SerializedValue& v) {
  const auto& a = v.items();
  if (a.size() < 4) return {};
  return {F(a[0], 0), F(a[1], 0), std::max(0.0f, F(a[2], 0)), std::max(0.0f, F(a[3], 0))};
}

struct Subscriber {
  int id;
  SpriteAtlasManager::RequestHandler handler;
};
std::vector<Subscriber>& Subscribers() {
  static std::vector<Subscriber> s;
  return s;
}
std::map<std::string, std::weak_ptr<SpriteAtlas>>& Bound() {
  static std::map<std::string, std::weak_ptr<SpriteAtlas>> b;
  return b;
}
// Starts at 1 because Subscribe returns 0 for an empty handler. Reset leaves it alone, so an old
// id never matches a later subscriber.
int g_nextId = 1;
}  // namespace

Vector4 Sprite::outerUV() const {
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return {};
  const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
  // In a 256x128 texture, the rect 64, 32, 64, 32 gives 0.25, 0.25, 0.5, 0.5.
  return {rect.x / w, rect.y / h, (rect.x + rect.width) / w, (rect.y + rect.height) / h};
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::FromFields(std::string name, const SerializedValue& fields) {
  auto atlas = std::make_shared<SpriteAtlas>(std::move(name));
  atlas->language_ = fields["lang"].AsString();
  const auto shared = fields["texture"].assetAs<Texture2D>();
  for (const auto& s : fields["sprites"].items()) {
    auto sprite = std::make_shared<Sprite>(s["name"].AsString());
    sprite->rect = ReadRect(s["rect"]);
    sprite->pivot = s["pivot"].AsVector2({0.5f, 0.5f});
    if (s["border"].items().size() >= 4) {
      const auto& b = s["border"].items();
      sprite->border = {F(b[0], 0), F(b[1], 0), F(b[2], 0), F(b[3], 0)};
    }
    sprite->pixelsPerUnit = F(s["pixelsPerUnit"], 100);
    auto own = s["texture"].assetAs<Texture2D>();
    sprite->texture = own ? own : shared;
    // CanBindTo compares this tag to accept a sprite that is not the very object in its list.
    sprite->atlasTag = atlas->name();
    atlas->sprites_.push_back(std::move(sprite));
  }
  return atlas;
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
  if (destroyed()) return nullptr;
  for (const auto& s : sprites_) {
    if (s->name() == name) return s;
  }
  return nullptr;
}

std::shared_ptr<Sprite> SpriteAtlas::SpriteOfField(const SerializedValue& field) {
  // A direct reference settles the answer: if it is unresolved or not a sprite, the atlas form is
  // not tried.
  if (field.assetRef()) return field.assetAs<Sprite>();
  const SerializedValue* atlasRef = field.Find(kRefAtlas);
  const SerializedValue* name = field.Find(kRefSprite);
  if (!atlasRef || !name) return nullptr;
  auto atlas = atlasRef->assetAs<SpriteAtlas>();
  return atlas ? atlas->GetSprite(name->AsString()) : nullptr;
}

bool SpriteAtlas::CanBindTo(const Sprite* sprite) const {
  return sprite && !destroyed() && std::any_of(sprites_.begin(), sprites_.end(), [this, sprite](const auto& s) {
           return s.get() == sprite || (s->name() == sprite->name() && sprite->atlasTag == name());
         });
}

int SpriteAtlasManager::Subscribe(RequestHandler handler) {
  if (!handler) return 0;
  const int id = g_nextId++;
  Subscribers().push_back({id, std::move(handler)});
  return id;
}

void SpriteAtlasManager::Unsubscribe(int id) {
  auto& s = Subscribers();
  s.erase(std::remove_if(s.begin(), s.end(), [id](const Subscriber& x) { return x.id == id; }), s.end());
}

size_t SpriteAtlasManager::SubscriberCount() { return Subscribers().size(); }

bool SpriteAtlasManager::RequestAtlas(const std::string& tag) {
  // A copy: a handler may subscribe or unsubscribe while it runs.
  const std::vector<Subscriber> handlers = Subscribers();
  // Holds its own copy of the tag, so a handler may copy the callback and answer after
  // RequestAtlas has returned. A later delivery replaces an earlier one.
  const Deliver deliver = [tag](const std::shared_ptr<SpriteAtlas>& atlas) {
    if (!Object::IsNull(atlas)) Bound()[tag] = atlas;
  };
  for (const auto& s : handlers) s.handler(tag, deliver);
  // True means that someone was asked, not that an atlas arrived.
  return !handlers.empty();
}

std::shared_ptr<SpriteAtlas> SpriteAtlasManager::BoundAtlas(const std::string& tag) {
  auto it = Bound().find(tag);
  if (it == Bound().end()) return nullptr;
  auto atlas = it->second.lock();
  return Object::IsNull(atlas) ? nullptr : atlas;
}

void SpriteAtlasManager::Reset() {
  Subscribers().clear();
  Bound().clear();
}

}  // namespace Engine
