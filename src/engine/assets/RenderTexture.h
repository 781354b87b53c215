#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/SerializedValue.h"

namespace Engine {

// A render target: a size, a depth-buffer width and a colour-format name. Headless
// it holds no pixels; Create and Release only track whether the GPU side would exist,
// and writers (the video player) mark each frame they draw so views can tell that
// the image changed. Loadable from a description of type "RenderTexture"
// (docs/bundle-format.md). Main thread only.
class RenderTexture : public Asset {
 public:
  static constexpr const char* kDefaultFormat = "ARGB32";

  // Sizes are clamped to 1..kMaxTextureSize; a depth other than 0, 16, 24 or 32
  // becomes 24; an empty format becomes kDefaultFormat.
  RenderTexture(int32_t width, int32_t height, int32_t depth = 24, std::string format = kDefaultFormat);

  // From description fields: `width`, `height`, `depth`, `format`; missing or
  // mistyped fields take the defaults 256, 256, 24, "ARGB32".
  static std::shared_ptr<RenderTexture> FromFields(std::string name, const SerializedValue& fields);

  // A new, not yet created render texture of the same size, depth and format, named
  // like this one; what a view does to share a built-in target's description
  // without drawing into the shared object.
  std::shared_ptr<RenderTexture> Clone() const;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t depth() const { return depth_; }
  const std::string& format() const { return format_; }

  // False (and nothing changes) once the asset is destroyed.
  bool Create();
  void Release();
  bool IsCreated() const { return created_; }

  // A writer drew a frame showing `contentTime` seconds of its source; creates the
  // texture when needed. Ignored once destroyed.
  void MarkDrawn(double contentTime);
  int64_t drawCount() const { return drawCount_; }
  double contentTime() const { return contentTime_; }

 protected:
  void ReleaseData() override { created_ = false; }

 private:
  int32_t width_, height_, depth_;
  std::string format_;
  bool created_ = false;
  int64_t drawCount_ = 0;
  double contentTime_ = 0;
};

}  // namespace Engine
