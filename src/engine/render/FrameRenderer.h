#pragma once
#include <cstdint>
#include <vector>

namespace Engine {

// Turns the current player's scene into pixels. The software renderer is the one
// backend; a GPU one would read back into the same frame. Main thread only.
class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  // Draws the scene into `rgba`: width x height pixels of four bytes, rows top to
  // bottom, resized as needed.
  virtual void Render(int width, int height, std::vector<uint8_t>& rgba) = 0;
};

}  // namespace Engine
