/*
 * Saves chosen frames as PNG files, from a parsed request to the written picture. Shots are
 * matched against the frame count at each frame's end, and a flag kept per shot at the same index
 * records which were attempted. Shots due on the same frame share one rendering.
 */
#include "FrameCapture.h"

#include <charconv>

#include "FrameRenderer.h"
#include "ScreenCapture.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"

namespace Engine {

std::optional<FrameCapture::Shot> FrameCapture::Parse(std::string_view text) {
  const size_t colon = text.find(':');
  // Splits at the first colon, so the path may itself contain colons.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
  int64_t frame = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + colon, frame);
  // Rejects leftover characters such as "12x:a.png", as well as overflow and zero.
  if (ec != std::errc{} || end != text.data() + colon || frame <= 0) return std::nullopt;
  return Shot{frame, std::string(text.substr(colon + 1))};
}

int FrameCapture::OnFrameEnd(int64_t frameCount) {
  // Shots added since the last call have no flag yet.
  done_.resize(shots_.size(), false);
  int written = 0;
  bool rendered = false;
  for (size_t i = 0; i < shots_.size(); ++i) {
    if (done_[i] || shots_[i].frame != frameCount) continue;
    // Marked before writing, so a failed shot is not tried again.
    done_[i] = true;
    if (!rendered) {
      renderer_.Render(Screen::width(), Screen::height(), frame_);
      rendered = true;
    }
    std::string error;
    if (ScreenCapture::WritePng(shots_[i].path, std::max(1, Screen::width()), std::max(1, Screen::height()), frame_,
                                &error)) {
      ++written;
      Log::Info("FrameCapture: frame " + std::to_string(frameCount) + " written to " + shots_[i].path);
    } else {
      ++failures_;
      Log::Error("FrameCapture: cannot write frame " + std::to_string(frameCount) + " to " + shots_[i].path + ": " +
                 error);
    }
  }
  return written;
}

std::vector<FrameCapture::Shot> FrameCapture::Pending() const {
  std::vector<Shot> out;
  for (size_t i = 0; i < shots_.size(); ++i) {
    if (i >= done_.size() || !done_[i]) out.push_back(shots_[i]);
  }
  return out;
}

}  // namespace Engine
