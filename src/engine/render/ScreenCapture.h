#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine {

// The screenshot function: writes the current frame as a PNG of the screen's size. A
// relative name resolves against the persistent data folder; the folder must exist.
// The frame comes from the installed frame source (a renderer); without one the
// frame is a cleared, opaque black one and a warning says so. Main thread.
class ScreenCapture {
 public:
  // Fills `rgba` (width x height x 4 bytes, rows top to bottom) with the frame.
  using FrameSource = std::function<void(int width, int height, std::vector<uint8_t>& rgba)>;

  // True when the file was written.
  static bool CaptureScreenshot(const std::string& filename);
  // Writes an RGBA frame (rows top to bottom) as a PNG; false with `error` set when the
  // file cannot be written or the frame is smaller than its size says. Strips of rows
  // deflate on the shared worker pool while the caller works on them too; returns when
  // the file is written. A plain file at `path` is replaced by a new one; through a
  // symbolic link the file it points to is written.
  static bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                       std::string* error = nullptr);
  // Empty removes the source.
  static void SetFrameSource(FrameSource source);
};

}  // namespace Engine
