/*
 * Converts assets between the byte payloads a bundle stores and live engine objects. The encoders
 * write small fixed headers followed by the content, and Decode reads those layouts back,
 * switching on the stored kind. A serialized payload is decoded in steps: it is split into type
 * name, object name and field tree, its asset references are resolved, and then the type name
 * picks the class that builds the object. Malformed input ends in a null asset with the reason in
 * `error` when the caller gave one.
 */
#include "AssetPayload.h"

#include "AnimationClip.h"
#include "AudioClip.h"
#include "ByteIO.h"
#include "DataAsset.h"
#include "Material.h"
#include "ObjectTemplate.h"
#include "RawAsset.h"
#include "RenderTexture.h"
#include "Shader.h"
#include "SpriteAtlas.h"
#include "TextRenderingSettings.h"

namespace Engine {

namespace {
// Longest type name DecodeSerialized accepts; AssetSource::FromJson refuses a longer "$type", so
// both limits must change together.
constexpr size_t kMaxTypeName = 256;

std::shared_ptr<Asset> Failed(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return nullptr;
}
}  // namespace

// The range mirrors the AssetKind enumerators, so a new kind must widen it and get a case in
// AssetKindName and Decode.
bool IsKnownAssetKind(uint8_t value) { return value >= 1 && value <= 4; }

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Serialized: return "serialized";
    case AssetKind::Texture: return "texture";
    case AssetKind::Audio: return "audio";
    case AssetKind::Raw: return "raw";
  }
  return "unknown";
}

// Each name is preceded by its 16-bit length, and the field tree fills the rest. With type
// "Shader" and no object name, the tree starts at byte 2 + 6 + 2 = 10. Names must fit in 65535
// bytes for the lengths to describe them.
std::vector<uint8_t> AssetPayload::EncodeSerialized(std::string_view typeName, std::string_view objectName,
                                                    const SerializedValue& fields) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U16(static_cast<uint16_t>(typeName.size()));
  w.Text(typeName);
  w.U16(static_cast<uint16_t>(objectName.size()));
  w.Text(objectName);
  fields.Encode(out);
  return out;
}

// The header takes 4 + 4 + 2 + 1 + 1 = 12 bytes. `image` must have exactly the size the format
// needs, or Decode refuses the payload.
std::vector<uint8_t> AssetPayload::EncodeTexture(int32_t width, int32_t height, TextureFormat format, bool linear,
                                                 std::span<const uint8_t> image) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(static_cast<uint32_t>(width));
  w.U32(static_cast<uint32_t>(height));
  w.U16(static_cast<uint16_t>(format));
  w.U8(1);  // image levels
  w.U8(linear ? 1 : 0);
  w.Bytes(image);
  return out;
}

std::optional<AssetPayload::SerializedParts> AssetPayload::DecodeSerialized(std::span<const uint8_t> payload) {
  ByteReader r(payload);
  SerializedParts parts;
  const uint16_t typeLen = r.U16();
  if (!r.ok() || typeLen == 0 || typeLen > kMaxTypeName) return std::nullopt;
  parts.typeName = r.String(typeLen);
  // Zero is allowed here, unlike for the type name: Decode then derives the object name from the
  // asset name.
  const uint16_t nameLen = r.U16();
  parts.objectName = r.String(nameLen);
  if (!r.ok()) return std::nullopt;
  // The tree has no length of its own in this layout, so it gets everything after the two names.
  auto fields = SerializedValue::Decode(payload.subspan(r.position()));
  if (!fields) return std::nullopt;
  parts.fields = std::move(*fields);
  return parts;
}

std::string AssetPayload::DefaultObjectName(std::string_view assetName) {
  const size_t slash = assetName.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? assetName : assetName.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  // A leading dot is not an extension: "ui/star.png" gives "star", but "ui/.star" gives ".star".
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return std::string(base);
}

std::shared_ptr<Asset> AssetPayload::Decode(const std::string& name, AssetKind kind, std::span<const uint8_t> payload,
                                            AssetResolver* resolver, std::string* error) {
  switch (kind) {
    case AssetKind::Raw:
      return std::make_shared<RawAsset>(DefaultObjectName(name), std::vector<uint8_t>(payload.begin(), payload.end()));
    case AssetKind::Audio: {
      std::string why;
      auto wav = ReadWav(payload, &why);
      if (!wav) return Failed(error, "audio: " + why);
      auto clip = AudioClip::Create(DefaultObjectName(name), wav->frames, wav->channels, wav->sampleRate);
      if (!clip) return Failed(error, "audio: unsupported figures");
      clip->SetData(wav->samples, 0);
      return clip;
    }
    case AssetKind::Texture: {
      ByteReader r(payload);
      const uint32_t width = r.U32(), height = r.U32();
      const uint16_t format = r.U16();
      const uint8_t levels = r.U8(), flags = r.U8();
      // Bit 0 of the flags means linear. Any other bit is refused rather than ignored, so flags of
      // 3 fail because 3 & ~1 is 2.
      if (!r.ok() || !IsKnownTextureFormat(format) || levels != 1 || (flags & ~1u)) {
        return Failed(error, "texture: bad header");
      }
      const auto f = static_cast<TextureFormat>(format);
      // The stored sizes are unsigned. Clamping keeps 0xFFFFFFFF from turning into -1 in the cast.
      const uint64_t expected = TextureDataSize(f, static_cast<int32_t>(std::min<uint32_t>(width, 0x7fffffff)),
                                                static_cast<int32_t>(std::min<uint32_t>(height, 0x7fffffff)));
      if (expected == 0 || expected != r.remaining()) return Failed(error, "texture: image size does not match");
      auto tex = std::make_shared<Texture2D>(static_cast<int32_t>(width), static_cast<int32_t>(height), f, false,
                                             (flags & 1) != 0);
      tex->set_name(DefaultObjectName(name));
      tex->LoadRawTextureData(r.Bytes(expected));
      tex->Apply();
      return tex;
    }
    case AssetKind::Serialized: {
      auto parts = DecodeSerialized(payload);
      if (!parts) return Failed(error, "serialized: malformed field tree");
      // References are resolved before any FromFields call, because the builders receive the tree
      // with its targets already filled in.
      if (resolver) {
        parts->fields.ForEachAssetRef(
            [resolver](SerializedValue::AssetRef& ref) { ref.target = resolver->Resolve(ref.bundle, ref.asset); });
      }
      std::string objectName = parts->objectName.empty() ? DefaultObjectName(name) : parts->objectName;
      // This reference stays valid below because only the fields are moved out of `parts`, never
      // the type name.
      const std::string& type = parts->typeName;
      if (type == AssetTypes::kObjectTemplate) return ObjectTemplate::FromFields(std::move(objectName), parts->fields);
      if (type == AssetTypes::kAnimationClip) {
        std::string why;
        auto clip = AnimationClip::FromFields(std::move(objectName), parts->fields, &why);
        if (!clip) return Failed(error, "animation clip: " + why);
        return clip;
      }
      if (type == AssetTypes::kSpriteAtlas) return SpriteAtlas::FromFields(std::move(objectName), parts->fields);
      if (type == AssetTypes::kShader) return Shader::FromFields(std::move(objectName), parts->fields);
      if (type == AssetTypes::kShaderVariantCollection) {
        return ShaderVariantCollection::FromFields(std::move(objectName), parts->fields);
      }
      if (type == AssetTypes::kRenderTexture) return RenderTexture::FromFields(std::move(objectName), parts->fields);
      if (type == AssetTypes::kMaterial) return Material::FromFields(std::move(objectName), parts->fields);
      if (type == AssetTypes::kTextRenderingSettings) {
        return TextRenderingSettings::FromFields(std::move(objectName), parts->fields);
      }
      // Any type name not matched above becomes a DataAsset that is given the name. This is the
      // last use of the tree, so it can be moved.
      return DataAsset::Create(std::move(objectName), type, std::move(parts->fields));
    }
  }
  return Failed(error, "unknown asset kind");
}

}  // namespace Engine
