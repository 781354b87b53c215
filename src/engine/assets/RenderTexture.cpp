/*
 * Keeps the description of a render target together with its draw bookkeeping. Sizes and depth are
 * normalised on construction; creating, drawing and releasing only change a flag, a counter and a
 * time.
 */
#include "RenderTexture.h"

#include <algorithm>

#include "engine/assets/Texture2D.h"

namespace Engine {

namespace {

int32_t ValidDepth(int64_t depth) {
  return depth == 0 || depth == 16 || depth == 24 || depth == 32 ? static_cast<int32_t>(depth) : 24;
}

// Takes 64 bits so a stored number is clamped before it is narrowed: 4294967296 gives the maximum,
// where narrowing first would give 0 and then 1.
int32_t ClampSize(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, kMaxTextureSize)); }

}  // namespace

RenderTexture::RenderTexture(int32_t width, int32_t height, int32_t depth, std::string format)
    : width_(ClampSize(width)),
      height_(ClampSize(height)),
      depth_(ValidDepth(depth)),
      format_(format.empty() ? std::string(kDefaultFormat) : std::move(format)) {}

std::shared_ptr<RenderTexture> RenderTexture::FromFields(std::string name, const SerializedValue& fields) {
  auto number = [&fields](std::string_view key, int64_t fallback) {
    const SerializedValue* v = fields.Find(key);
    return v ? v->AsInt(fallback) : fallback;
  };
  const SerializedValue* format = fields.Find("format");
  auto tex = std::make_shared<RenderTexture>(
      ClampSize(number("width", 256)), ClampSize(number("height", 256)), ValidDepth(number("depth", 24)),
      format && format->kind() == SerializedValue::Kind::String ? format->AsString() : std::string(kDefaultFormat));
  tex->set_name(std::move(name));
  return tex;
}

// Goes through the constructor, so the copy's draw count and content time start at zero.
std::shared_ptr<RenderTexture> RenderTexture::Clone() const {
  auto copy = std::make_shared<RenderTexture>(width_, height_, depth_, format_);
  copy->set_name(name());
  return copy;
}

bool RenderTexture::Create() {
  if (destroyed()) return false;
  created_ = true;
  return true;
}

// Leaves the draw count alone, so it keeps rising when the texture is drawn again.
void RenderTexture::Release() { created_ = false; }

void RenderTexture::MarkDrawn(double contentTime) {
  if (destroyed()) return;
  created_ = true;
  ++drawCount_;
  contentTime_ = contentTime;
}

}  // namespace Engine
