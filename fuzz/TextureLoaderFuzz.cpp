// Texture containers from outside bytes: every loader must refuse or make a texture
// whose image fits both the file and the format, never read outside the bytes.
#include <cstdint>
#include <span>

#include "engine/core/Log.h"
#include "storage/TextureLoader.h"

using QuonCore::Util::TextureLoader;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckTexture(const std::shared_ptr<Engine::Texture2D>& tex, size_t fileSize) {
  if (!tex) return;
  const uint64_t need = Engine::TextureDataSize(tex->format(), tex->width(), tex->height());
  Check(need > 0);
  Check(tex->GetRawTextureData().size() >= need);
  Check(tex->GetRawTextureData().size() <= fileSize);
  Check(!tex->mipChain());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    Engine::Log::SetConsoleEnabled(false);
    return true;
  }();
  (void)quiet;
  const std::span<const uint8_t> bytes(data, size);
  CheckTexture(TextureLoader::LoadKTXTexture(bytes), size);
  CheckTexture(TextureLoader::LoadPVRTexture(bytes), size);
  CheckTexture(TextureLoader::LoadASTCTexture(bytes), size);
  CheckTexture(TextureLoader::LoadDXT1Texture(bytes), size);
  // Alpha8 takes its size from the first two bytes (as signed, so 0 and negatives are
  // tried) and the rest as the image.
  if (size >= 2) {
    const int32_t width = static_cast<int8_t>(data[0]);
    const int32_t height = static_cast<int8_t>(data[1]);
    auto tex = TextureLoader::LoadAlpha8Texture(bytes.subspan(2), width, height);
    CheckTexture(tex, size - 2);
    if (tex) Check(tex->GetRawTextureData().size() == size - 2);
  }
  return 0;
}
