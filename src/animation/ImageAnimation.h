#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/assets/SpriteAtlas.h"
#include "engine/core/Component.h"
#include "engine/ui/Image.h"

// Steps a UI image through the sprites mPrefix1 .. mPrefix<mIDX> of the atlas mAtlasTag
// (loaded through the atlas manager when it starts; nothing happens before it
// arrives): the frames play once, the last rests about `interval` seconds, then the
// cycle starts again. Sprites are cached by name for all instances. Main thread only.
class ImageAnimation : public Engine::Component {
 public:
  float mFPS = 30;
  std::string mPrefix;
  int32_t mIDX = 1;
  std::string mAtlasTag;
  int32_t interval = 0;
  float overTime = 0;
  std::shared_ptr<Engine::SpriteAtlas> atlas;
  std::weak_ptr<Engine::Image> image;
  float mDelta = 0;
  int32_t iCurIdx = 1;
  static std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>> s_SpriteDict;

  // One step of `dt` seconds (Update passes the frame's scaled delta).
  void Step(float dt);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
};

// The same on a scene sprite renderer, looping frames 1 .. mIDX without rest.
class SpriteRenderAnimation : public Engine::Component {
 public:
  float mFPS = 30;
  std::string mPrefix;
  int32_t mIDX = 1;
  std::string mAtlasTag;
  std::shared_ptr<Engine::SpriteAtlas> atlas;
  std::weak_ptr<Engine::Component> spriteRenderer;
  float mDelta = 0;
  int32_t iCurIdx = 1;
  static std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>> s_SpriteDict;

  void Step(float dt);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
};

// Hands the atlas rectangle of its UI image's sprite to the image's material
// ("_UVRect", "_UVScale") when a script calls Refresh. Main thread only.
class AtlasSpriteUV : public Engine::Component {
 public:
  std::weak_ptr<Engine::Component> spriteRenderer;  // not read
  void Refresh();
};
