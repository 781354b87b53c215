#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Asset.h"
#include "SerializedValue.h"
#include "Texture2D.h"

namespace Engine {

// How an asset's payload is stored (docs/bundle-format.md).
enum class AssetKind : uint8_t {
  Serialized = 1,  // type name, object name, field tree
  Texture = 2,     // size, format, flags, image bytes
  Audio = 3,       // a WAV file
  Raw = 4,         // bytes as they are
};

bool IsKnownAssetKind(uint8_t value);
const char* AssetKindName(AssetKind kind);

// One asset ready to be stored: its name in the bundle, kind and payload, and the
// assets its references name (bundle, asset; an empty bundle is its own), in order.
struct EncodedAsset {
  struct Reference {
    std::string bundle;
    std::string asset;
  };
  std::string name;
  AssetKind kind = AssetKind::Raw;
  std::vector<uint8_t> payload;
  std::vector<Reference> references;
};

// Finds the objects that asset references name while an asset is made.
class AssetResolver {
 public:
  virtual ~AssetResolver() = default;
  // `bundle` is empty for the place the referring asset came from.
  virtual std::shared_ptr<Object> Resolve(const std::string& bundle, const std::string& asset) = 0;
};

// Type names of the structured assets the engine itself makes; any other type name
// makes a DataAsset.
namespace AssetTypes {
inline constexpr std::string_view kObjectTemplate = "ObjectTemplate";
inline constexpr std::string_view kAnimationClip = "AnimationClip";
inline constexpr std::string_view kSpriteAtlas = "SpriteAtlas";
inline constexpr std::string_view kShader = "Shader";
inline constexpr std::string_view kShaderVariantCollection = "ShaderVariantCollection";
inline constexpr std::string_view kTextRenderingSettings = "TextRenderingSettings";
inline constexpr std::string_view kRenderTexture = "RenderTexture";
inline constexpr std::string_view kMaterial = "Material";
}  // namespace AssetTypes

class AssetPayload {
 public:
  static std::vector<uint8_t> EncodeSerialized(std::string_view typeName, std::string_view objectName,
                                               const SerializedValue& fields);
  static std::vector<uint8_t> EncodeTexture(int32_t width, int32_t height, TextureFormat format, bool linear,
                                            std::span<const uint8_t> image);

  struct SerializedParts {
    std::string typeName;
    std::string objectName;
    SerializedValue fields;
  };
  static std::optional<SerializedParts> DecodeSerialized(std::span<const uint8_t> payload);

  // Makes the asset a payload stores; none (with the reason in `error`) when the
  // payload is malformed. `name` is the asset's name in its bundle; the object is named
  // after the stored object name, else the last path segment of `name` without its
  // extension. `resolver` may be none: references then stay unresolved.
  static std::shared_ptr<Asset> Decode(const std::string& name, AssetKind kind, std::span<const uint8_t> payload,
                                       AssetResolver* resolver, std::string* error = nullptr);
  // The object name a payload without one gets.
  static std::string DefaultObjectName(std::string_view assetName);
};

}  // namespace Engine
