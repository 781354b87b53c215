#pragma once
#include <memory>
#include <string>

#include "engine/assets/DataAsset.h"
#include "engine/assets/Material.h"
#include "engine/assets/SpriteAtlas.h"

// A stored content asset: a sprite and the material it is drawn with. Loaded from a
// data asset of type "Model2DAsset" with the fields "sprite" and "material".
class Model2DAsset : public Engine::DataAsset {
 public:
  std::shared_ptr<Engine::Sprite> sprite;
  std::shared_ptr<Engine::Material> material;
  static void RegisterType() { Engine::DataAsset::RegisterType<Model2DAsset>("Model2DAsset"); }

 protected:
  void Deserialize(const Engine::SerializedValue& fields) override {
    sprite = fields["sprite"].assetAs<Engine::Sprite>();
    material = fields["material"].assetAs<Engine::Material>();
  }
};

// A plain record of the station scene.
struct StationSeri {
  std::string spawnPath;
};
