#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "AssetPayload.h"
#include "SerializedValue.h"

namespace Engine {

// Turns source files (asset descriptions) into stored assets; the bundle builder and
// the built-in resource loader read the same formats (docs/bundle-format.md).
//
// By file name: "*.json" is a JSON description whose asset is named without ".json";
// "*.prefab", "*.asset", "*.anim", "*.spriteatlas", "*.shader", "*.shadervariants",
// "*.overridecontroller" and "*.renderTexture" are JSON descriptions named as they
// are; "*.wav" is an audio clip; "*.ktx" (version 1, one level), "*.ppm" (binary P6)
// and "*.pgm" (binary P5) are textures; any other file is kept as raw bytes.
class AssetSource {
 public:
  static std::optional<EncodedAsset> FromFile(const std::string& relativePath, std::span<const uint8_t> bytes,
                                              std::string* error);
  // A JSON description: an object whose "$type" names the type (defaulted from the
  // extension of `assetName` for templates, clips, atlases, shaders and render
  // textures), whose "$name" overrides the object name, and whose other members are
  // the fields.
  static std::optional<EncodedAsset> FromJson(const std::string& assetName, std::string_view json, std::string* error);
  static EncodedAsset FromSerialized(const std::string& assetName, std::string_view typeName,
                                     std::string_view objectName, const SerializedValue& fields);
  // JSON text as a field tree: {"$asset": name, "$bundle": bundle} is an asset
  // reference, {"$object": path, "$component": type} a scene-object reference.
  static std::optional<SerializedValue> ParseJson(std::string_view json, std::string* error);
  // Whether FromFile reads the file as a JSON description (by its extension).
  static bool IsJsonDescription(std::string_view relativePath);

  struct Image {
    int32_t width = 0, height = 0;
    TextureFormat format = TextureFormat::RGBA32;
    bool linear = false;
    std::span<const uint8_t> bytes;  // into the file
  };
  static std::optional<Image> ReadKtx(std::span<const uint8_t> file, std::string* error);
  static std::optional<Image> ReadNetpbm(std::span<const uint8_t> file, std::string* error);

  // The name a source file's asset gets ("a/b.prefab.json" -> "a/b.prefab").
  static std::string AssetNameFor(const std::string& relativePath);
};

}  // namespace Engine
