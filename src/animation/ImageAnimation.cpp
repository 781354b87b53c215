/*
 * Plays numbered atlas sprites on a UI image or a scene sprite renderer, and passes a sprite's
 * atlas rectangle to a material. In both animations Awake finds the component to draw on, Start
 * asks for the atlas, and Update calls Step, which returns at once until the atlas has arrived.
 * Step adds up time in mDelta and, when a frame is due, fetches the sprite through Lookup and
 * moves iCurIdx on.
 */
#include "ImageAnimation.h"

#include <algorithm>

#include "engine/assets/Material.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"
#include "resource/AtlasMgr.h"

std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>> ImageAnimation::s_SpriteDict(16);
std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>> SpriteRenderAnimation::s_SpriteDict(16);

namespace {

// The sprite of that name: from the shared cache, else from the atlas (cached even
// when the atlas has none).
std::shared_ptr<Engine::Sprite> Lookup(std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>>& cache,
                                       const Engine::SpriteAtlas& atlas, const std::string& name) {
  // The key is the name alone, so within one cache a name must mean the same sprite in each atlas.
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  auto sprite = atlas.GetSprite(name);
  cache.emplace(name, sprite);
  return sprite;
}

template <typename T>
void LoadAtlasFor(T& self) {
  // Weak, so that a pending load does not keep the component alive.
  std::weak_ptr<T> weak = self.template SharedAs<T>();
  QuonCore::Resource::AtlasMgr::LoadAtlas(
      self.mAtlasTag, [weak](const std::string&, const std::shared_ptr<Engine::SpriteAtlas>& atlas) {
        if (auto s = weak.lock(); s && !s->destroyed()) s->atlas = atlas;
      });
}

}  // namespace

void ImageAnimation::Awake() {
  if (auto i = gameObject()->GetComponent<Engine::Image>()) image = i;
}
void ImageAnimation::Start() { LoadAtlasFor(*this); }
void ImageAnimation::Update() { Step(Engine::Time::deltaTime()); }

void ImageAnimation::Step(float dt) {
  if (Engine::Object::IsNull(atlas)) return;
  mDelta += dt;
  // At most one frame per step, and the excess time is dropped: with mFPS 30 and dt 0.02, mDelta
  // reaches 0.04 on the second step, past 0.033, and restarts at 0. An mFPS of 0 holds the
  // picture.
  if (mFPS != 0 && mDelta >= 1 / mFPS) {
    auto sprite = Lookup(s_SpriteDict, *atlas, mPrefix + std::to_string(iCurIdx));
    if (auto img = image.lock(); img && !img->destroyed()) {
      img->sprite = sprite;
      img->SetVerticesDirty();
    }
    iCurIdx = std::min(iCurIdx + 1, mIDX);
    mDelta = 0;
  }
  if (iCurIdx == mIDX) {
    overTime += dt;
    if (overTime > static_cast<float>(interval)) {
      iCurIdx = 1;
      overTime = 0;
    }
  }
}

void SpriteRenderAnimation::Awake() {
  if (auto r = gameObject()->GetComponent<Engine::SpriteRenderer>()) spriteRenderer = r;
}
void SpriteRenderAnimation::Start() { LoadAtlasFor(*this); }
void SpriteRenderAnimation::Update() { Step(Engine::Time::deltaTime()); }

void SpriteRenderAnimation::Step(float dt) {
  if (Engine::Object::IsNull(atlas)) return;
  mDelta += dt;
  if (mFPS == 0 || mDelta < 1 / mFPS) return;
  auto sprite = Lookup(s_SpriteDict, *atlas, mPrefix + std::to_string(iCurIdx));
  if (auto r = std::dynamic_pointer_cast<Engine::SpriteRenderer>(spriteRenderer.lock()); r && !r->destroyed())
    r->sprite = sprite;
  // With mIDX 3 the index runs 1, 2, 3, 1.
  iCurIdx = iCurIdx + 1 > mIDX ? 1 : iCurIdx + 1;
  mDelta = 0;
}

void AtlasSpriteUV::Refresh() {
  auto img = gameObject()->GetComponent<Engine::Image>();
  if (!img || !img->sprite) return;
  if (!img->material) img->material = std::make_shared<Engine::Material>("AtlasSpriteUV");
  const Engine::Sprite& s = *img->sprite;
  img->material->SetVector("_UVRect", s.outerUV());
  const Engine::Rect tr = s.textureRect();
  // The share of the sprite's own size that its atlas rectangle covers: 80 of 100 wide gives 0.8.
  // A zero size gives 0 instead of a division by zero.
  img->material->SetVector("_UVScale", {s.rect.width != 0 ? tr.width / s.rect.width : 0,
                                        s.rect.height != 0 ? tr.height / s.rect.height : 0, 0, 0});
  img->SetMaterialDirty();
}
