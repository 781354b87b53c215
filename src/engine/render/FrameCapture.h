#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class FrameRenderer;

// Writes PNGs of chosen frames: at the end of frame N (as Time.frameCount counts it,
// from 1) the renderer draws the screen and the picture goes to its path. Main thread only.
class FrameCapture {
 public:
  struct Shot {
    int64_t frame = 0;
    std::string path;
  };
  // "FRAME:PATH" with FRAME a positive whole number and PATH not empty; none otherwise.
  static std::optional<Shot> Parse(std::string_view text);

  explicit FrameCapture(FrameRenderer& renderer) : renderer_(renderer) {}
  void Add(Shot shot) { shots_.push_back(std::move(shot)); }
  // Captures the shots due at `frameCount`; returns how many files were written (each
  // is logged, a failure as an error).
  int OnFrameEnd(int64_t frameCount);
  // Shots whose frame has not come.
  std::vector<Shot> Pending() const;
  // Shots whose file could not be written.
  int failures() const { return failures_; }

 private:
  FrameRenderer& renderer_;
  std::vector<Shot> shots_;
  std::vector<bool> done_;
  std::vector<uint8_t> frame_;
  int failures_ = 0;
};

}  // namespace Engine
