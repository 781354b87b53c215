/*
 * Turns the bytes of a source file into an EncodedAsset ready to be stored. FromFile picks the
 * route by the lower-cased extension: descriptions go from JSON text to a field tree and then to a
 * serialized payload with a list of its references, while images are parsed into a view of the
 * file and re-encoded as textures. WAV files are checked and stored unchanged, and anything else
 * is copied as raw bytes. Failures return none and put a reason in `error` when the caller passed
 * one. No state is kept between calls.
 */
#include "AssetSource.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "AnimationClip.h"
#include "AudioClip.h"
#include "ByteIO.h"
#include "SpriteAtlas.h"

namespace Engine {

namespace {

using Json = nlohmann::ordered_json;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The result includes the dot and is lower case: "ui/Star.PNG" gives ".png". A dot in a folder
// name does not count, so "v1.2/readme" gives an empty string.
std::string Extension(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return Lower(name.substr(dot));
}

// Entries must be lower case to match what Extension returns. ".asset" and ".overridecontroller"
// have no entry in DefaultType, so those descriptions must carry a "$type".
constexpr std::array<std::string_view, 8> kDescriptionExtensions = {
    ".prefab",       ".asset", ".anim", ".spriteatlas", ".shader", ".shadervariants", ".overridecontroller",
    ".rendertexture"};

std::string_view DefaultType(std::string_view ext) {
  if (ext == ".prefab") return AssetTypes::kObjectTemplate;
  if (ext == ".anim") return AssetTypes::kAnimationClip;
  if (ext == ".spriteatlas") return AssetTypes::kSpriteAtlas;
  if (ext == ".shader") return AssetTypes::kShader;
  if (ext == ".shadervariants") return AssetTypes::kShaderVariantCollection;
  if (ext == ".rendertexture") return AssetTypes::kRenderTexture;
  return {};
}

// Converts one JSON value and, by recursion, its children; `depth` is 0 at the root. Containers
// are built aside and assigned only when every child has converted, so `out` keeps its old value
// on failure.
bool Convert(const Json& j, SerializedValue& out, int depth, std::string* error) {
  if (depth > SerializedValue::kMaxDepth) {
    if (error) *error = "nested too deeply";
    return false;
  }
  switch (j.type()) {
    case Json::value_t::null: out = SerializedValue(); return true;
    case Json::value_t::boolean: out = SerializedValue::Bool(j.get<bool>()); return true;
    case Json::value_t::number_integer: out = SerializedValue::Int(j.get<int64_t>()); return true;
    case Json::value_t::number_unsigned: {
      const uint64_t u = j.get<uint64_t>();
      // The parser reports non-negative integers as unsigned, so ordinary positive numbers come
      // through here. 9223372036854775807 still becomes an Int; one more no longer fits and
      // becomes a Float, which may lose low digits.
      out = u <= static_cast<uint64_t>(INT64_MAX) ? SerializedValue::Int(static_cast<int64_t>(u))
                                                  : SerializedValue::Float(static_cast<double>(u));
      return true;
    }
    case Json::value_t::number_float: out = SerializedValue::Float(j.get<double>()); return true;
    case Json::value_t::string: out = SerializedValue::String(j.get<std::string>()); return true;
    case Json::value_t::array: {
      SerializedValue::Array items;
      for (const auto& item : j) {
        items.emplace_back();
        if (!Convert(item, items.back(), depth + 1, error)) return false;
      }
      out = SerializedValue::MakeArray(std::move(items));
      return true;
    }
    case Json::value_t::object: {
      // A missing key and a value that is not a string both read as empty text.
      auto text = [&j](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      // The mere presence of "$asset" makes the object a reference, and it wins over "$object".
      // Members other than the "$" keys read here are dropped.
      if (j.contains("$asset")) {
        out = SerializedValue::Asset(text("$bundle"), text("$asset"));
        // One sprite of an atlas: the atlas reference and the sprite's name.
        if (j.contains("$sprite")) {
          // The reference is moved into the new object before `out` is overwritten with that
          // object, so `out` can serve as both source and target.
          out = SerializedValue::MakeObject(
              {{std::string(SpriteAtlas::kRefAtlas), std::move(out)},
               {std::string(SpriteAtlas::kRefSprite), SerializedValue::String(text("$sprite"))}});
        }
        return true;
      }
      if (j.contains("$object")) {
        out = SerializedValue::SceneObject(text("$object"), text("$component"));
        return true;
      }
      SerializedValue::Members members;
      // ordered_json iterates in source order, so the fields are stored in the order they were
      // written.
      for (const auto& [key, item] : j.items()) {
        members.emplace_back(key, SerializedValue());
        if (!Convert(item, members.back().second, depth + 1, error)) return false;
      }
      out = SerializedValue::MakeObject(std::move(members));
      return true;
    }
    default:
      if (error) *error = "unsupported JSON value";
      return false;
  }
}

// Passes a failed read straight through; the image reader has already set the error.
std::optional<EncodedAsset> Texture(const std::string& name, const std::optional<AssetSource::Image>& image) {
  if (!image) return std::nullopt;
  EncodedAsset out;
  out.name = name;
  out.kind = AssetKind::Texture;
  out.payload = AssetPayload::EncodeTexture(image->width, image->height, image->format, image->linear, image->bytes);
  return out;
}

// KTX 1 glInternalFormat values, and the uncompressed (format, type) pairs, we store.
std::optional<TextureFormat> KtxFormat(uint32_t internalFormat, uint32_t format, uint32_t type) {
  // Compressed formats are recognised by the internal format alone, whatever `format` and `type`
  // say.
  switch (internalFormat) {
    case 0x8D64: return TextureFormat::ETC1_RGB;
    case 0x9274: return TextureFormat::ETC2_RGB;
    case 0x9278: return TextureFormat::ETC2_RGBA;
    case 0x93B4: return TextureFormat::ASTC_6x6_RGB;
    case 0x83F0:
    case 0x83F1: return TextureFormat::BC1;
    case 0x83F3: return TextureFormat::BC3;
    case 0x8C00: return TextureFormat::PVRTC_4BPP_RGB;
    case 0x8C01: return TextureFormat::PVRTC_2BPP_RGB;
    case 0x8C02: return TextureFormat::PVRTC_4BPP_RGBA;
    case 0x8C03: return TextureFormat::PVRTC_2BPP_RGBA;
    default: break;
  }
  // Either code is enough for a match, and the order of the tests decides when they disagree:
  // internal format 0x8051 with format 0x1908 gives RGBA32, not RGB24.
  if (type == 0x1401) {  // unsigned byte
    if (internalFormat == 0x8058 || format == 0x1908) return TextureFormat::RGBA32;
    if (internalFormat == 0x8051 || format == 0x1907) return TextureFormat::RGB24;
    if (internalFormat == 0x803C || format == 0x1906) return TextureFormat::Alpha8;
  }
  return std::nullopt;
}

}  // namespace

std::string AssetSource::AssetNameFor(const std::string& relativePath) {
  // The test ignores case, but the cut of five characters is made on the original, so
  // "UI/Menu.prefab.JSON" keeps its capitals and becomes "UI/Menu.prefab".
  if (EndsWith(Lower(relativePath), ".json")) return relativePath.substr(0, relativePath.size() - 5);
  return relativePath;
}

std::optional<SerializedValue> AssetSource::ParseJson(std::string_view json, std::string* error) {
  // The final false turns exceptions off, so a syntax error comes back as a discarded value.
  Json j = Json::parse(json.begin(), json.end(), nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "not valid JSON";
    return std::nullopt;
  }
  SerializedValue v;
  if (!Convert(j, v, 0, error)) return std::nullopt;
  return v;
}

// Must stay in step with the extension tests at the top of FromFile.
bool AssetSource::IsJsonDescription(std::string_view relativePath) {
  const std::string ext = Extension(relativePath);
  return ext == ".json" ||
         std::find(kDescriptionExtensions.begin(), kDescriptionExtensions.end(), ext) != kDescriptionExtensions.end();
}

EncodedAsset AssetSource::FromSerialized(const std::string& assetName, std::string_view typeName,
                                         std::string_view objectName, const SerializedValue& fields) {
  EncodedAsset out;
  out.name = assetName;
  out.kind = AssetKind::Serialized;
  out.payload = AssetPayload::EncodeSerialized(typeName, objectName, fields);
  // ForEachAssetRef hands out mutable references, so it runs on a copy of the const tree. An asset
  // referenced twice is listed twice.
  SerializedValue copy = fields;
  copy.ForEachAssetRef([&out](SerializedValue::AssetRef& r) { out.references.push_back({r.bundle, r.asset}); });
  return out;
}

std::optional<EncodedAsset> AssetSource::FromJson(const std::string& assetName, std::string_view json,
                                                  std::string* error) {
  auto v = ParseJson(json, error);
  if (!v) return std::nullopt;
  if (v->kind() != SerializedValue::Kind::Object) {
    if (error) *error = "a description must be a JSON object";
    return std::nullopt;
  }
  std::string type = (*v)["$type"].AsString();
  // FromFile has already removed ".json" from the name, so "hero.prefab.json" arrives as
  // "hero.prefab" and defaults to ObjectTemplate.
  if (type.empty()) type = std::string(DefaultType(Extension(assetName)));
  if (type.empty()) {
    if (error) *error = "no \"$type\"";
    return std::nullopt;
  }
  // A longer name would still be encoded, but AssetPayload::DecodeSerialized would refuse it on
  // loading.
  if (type.size() > 256) {
    if (error) *error = "\"$type\" too long";
    return std::nullopt;
  }
  const std::string objectName = (*v)["$name"].AsString();
  SerializedValue::Members fields;
  // This loop moves the values out of `v`, so "$type" and "$name" must be read before it. The kind
  // check above ensures that there are members to walk.
  for (auto& [key, value] : *v->mutableMembers()) {
    if (key != "$type" && key != "$name") fields.emplace_back(key, std::move(value));
  }
  SerializedValue tree = SerializedValue::MakeObject(std::move(fields));
  // The parsed curves are thrown away; parsing them here reports a bad clip when its source is
  // read instead of when it is loaded.
  if (type == AssetTypes::kAnimationClip) {
    std::vector<CurveBinding> curves;
    std::string why;
    if (!AnimationClip::ParseCurves(tree["curves"], curves, &why)) {
      if (error) *error = why;
      return std::nullopt;
    }
  }
  return FromSerialized(assetName, type, objectName, tree);
}

std::optional<EncodedAsset> AssetSource::FromFile(const std::string& relativePath, std::span<const uint8_t> bytes,
                                                  std::string* error) {
  const std::string ext = Extension(relativePath);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (ext == ".json") return FromJson(AssetNameFor(relativePath), text, error);
  if (std::find(kDescriptionExtensions.begin(), kDescriptionExtensions.end(), ext) != kDescriptionExtensions.end()) {
    return FromJson(relativePath, text, error);
  }
  if (ext == ".wav") {
    // Parsed only to reject a malformed file. The payload is the whole original file, which Decode
    // parses again.
    if (!ReadWav(bytes, error)) return std::nullopt;
    EncodedAsset out;
    out.name = relativePath;
    out.kind = AssetKind::Audio;
    out.payload.assign(bytes.begin(), bytes.end());
    return out;
  }
  // The image only views `bytes`; Texture copies the pixels into its payload before returning.
  if (ext == ".ktx") return Texture(relativePath, ReadKtx(bytes, error));
  if (ext == ".ppm" || ext == ".pgm") return Texture(relativePath, ReadNetpbm(bytes, error));
  EncodedAsset out;
  out.name = relativePath;
  out.kind = AssetKind::Raw;
  out.payload.assign(bytes.begin(), bytes.end());
  return out;
}

std::optional<AssetSource::Image> AssetSource::ReadKtx(std::span<const uint8_t> file, std::string* error) {
  static constexpr uint8_t kId[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  auto fail = [error](const char* why) {
    if (error) *error = std::string("KTX: ") + why;
    return std::nullopt;
  };
  // 64 bytes is the fixed header: the 12-byte identifier and 13 fields of 4 bytes each.
  if (file.size() < 64 || !std::equal(kId, kId + 12, file.begin())) return fail("not a KTX 1 file");
  ByteReader r(file.subspan(12));
  const uint32_t endian = r.U32();
  // The mark reads as 0x04030201 when the file's byte order matches the reader's and as 0x01020304
  // when it is reversed. Swapping applies to the header fields and the image size, not to the
  // image bytes.
  const bool swap = endian != 0x04030201;
  if (swap && endian != 0x01020304) return fail("bad endianness mark");
  auto u32 = [&r, swap] {
    const uint32_t v = r.U32();
    return swap ? __builtin_bswap32(v) : v;
  };
  // Declarators are evaluated from left to right, so their order here and below must follow the
  // file layout. Unused fields are still read to move the reader on.
  const uint32_t type = u32(), typeSize = u32(), format = u32(), internalFormat = u32();
  (void)typeSize;
  u32();  // base internal format
  const uint32_t width = u32(), height = u32(), depth = u32(), elements = u32(), faces = u32(), levels = u32();
  const uint32_t kvBytes = u32();
  // A depth or level count of 0 passes as well as 1, but there must be exactly one face and no
  // array elements.
  if (depth > 1 || elements > 0 || faces != 1 || levels > 1) return fail("only one 2D image level is supported");
  // Skips the key/value block. A length that runs past the end is caught by the ok() check after
  // the next read.
  r.Bytes(kvBytes);
  const uint32_t imageSize = u32();
  if (!r.ok()) return fail("truncated");
  auto f = KtxFormat(internalFormat, format, type);
  if (!f) return fail("unsupported pixel format");
  // Checked before the size is computed, so the casts to int32_t work on bounded values.
  if (width < 1 || height < 1 || width > kMaxTextureSize || height > kMaxTextureSize) return fail("bad size");
  const uint64_t expected = TextureDataSize(*f, static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (imageSize != expected) return fail("image size does not match the format");
  auto bytes = r.Bytes(imageSize);
  if (!r.ok()) return fail("image data truncated");
  // KTX images are marked linear, while ReadNetpbm marks its images as not linear. `bytes` points
  // into `file`, which must outlive the image.
  return Image{static_cast<int32_t>(width), static_cast<int32_t>(height), *f, true, bytes};
}

std::optional<AssetSource::Image> AssetSource::ReadNetpbm(std::span<const uint8_t> file, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = std::string("netpbm: ") + why;
    return std::nullopt;
  };
  if (file.size() < 2 || file[0] != 'P' || (file[1] != '6' && file[1] != '5')) return fail("not a binary P6/P5 file");
  const bool rgb = file[1] == '6';
  size_t pos = 2;
  // Reads the next decimal header field, or gives -1 when no digit follows, which the checks on
  // the results refuse. At most nine digits are taken, so the value stays below 1000000000 and
  // cannot overflow.
  auto number = [&]() -> int64_t {
    for (;;) {  // whitespace and comments
      while (pos < file.size() && std::isspace(file[pos])) ++pos;
      if (pos < file.size() && file[pos] == '#') {
        while (pos < file.size() && file[pos] != '\n') ++pos;
        // Goes round again because more whitespace or another comment may follow the one just
        // skipped.
        continue;
      }
      break;
    }
    int64_t v = 0;
    size_t digits = 0;
    while (pos < file.size() && std::isdigit(file[pos]) && digits < 9) {
      v = v * 10 + (file[pos++] - '0');
      ++digits;
    }
    return digits ? v : -1;
  };
  const int64_t width = number(), height = number(), maxval = number();
  if (width < 1 || height < 1 || width > kMaxTextureSize || height > kMaxTextureSize) return fail("bad size");
  if (maxval != 255) return fail("only 8-bit samples are supported");
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would swallow
  // leading samples whose value happens to be a whitespace code, such as 10 or 32.
  if (pos >= file.size() || !std::isspace(file[pos])) return fail("malformed header");
  ++pos;
  const TextureFormat f = rgb ? TextureFormat::RGB24 : TextureFormat::Alpha8;
  const uint64_t expected = TextureDataSize(f, static_cast<int32_t>(width), static_cast<int32_t>(height));
  // `pos` is at most the file size here, so the subtraction cannot wrap. Bytes after the pixels
  // are ignored.
  if (file.size() - pos < expected) return fail("pixel data truncated");
  return Image{static_cast<int32_t>(width), static_cast<int32_t>(height), f, false, file.subspan(pos, expected)};
}

}  // namespace Engine
