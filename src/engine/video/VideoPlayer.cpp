#include "VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "Mp4Info.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Engine {

void VideoPlayer::set_url(std::string url) {
  if (url == url_) return;
  Stop();
  url_ = std::move(url);
}

void VideoPlayer::Fail(const std::string& message) {
  prepared_ = false;
  playing_ = false;
  paused_ = false;
  length_ = 0;
  time_ = 0;
  const std::string text = "VideoPlayer: " + message;
  Log::Error(text);
  // Copies of the handler and of our owner: the handler may replace itself or
  // destroy our object.
  if (auto handler = errorReceived) {
    auto keep = SharedAs<VideoPlayer>();
    handler(*this, text);
  }
}

void VideoPlayer::Prepare() {
  if (prepared_ || destroyed()) return;
  if (url_.empty()) return Fail("no url set");
  std::string path = url_;
  static constexpr std::string_view kFileScheme = "file://";
  if (path.compare(0, kFileScheme.size(), kFileScheme) == 0) path.erase(0, kFileScheme.size());
  std::string why;
  const auto info = Mp4Info::ReadFile(path, &why);
  if (!info) return Fail("cannot play \"" + url_ + "\": " + why);
  const double seconds = info->seconds();
  if (!std::isfinite(seconds) || seconds <= 0) return Fail("cannot play \"" + url_ + "\": the movie has no duration");
  length_ = seconds;
  time_ = 0;
  prepared_ = true;
  if (auto handler = prepareCompleted) {
    auto keep = SharedAs<VideoPlayer>();
    handler(*this);
  }
}

void VideoPlayer::Play() {
  if (destroyed()) return;
  if (!prepared_) {
    Prepare();
    // A failed preparation, or a handler that stopped or destroyed us, ends here.
    if (!prepared_ || destroyed()) return;
  }
  playing_ = true;
  paused_ = false;
  if (targetTexture_) targetTexture_->MarkDrawn(time_);
}

void VideoPlayer::Pause() {
  if (!prepared_) return;
  playing_ = false;
  paused_ = true;
}

void VideoPlayer::Stop() {
  playing_ = false;
  paused_ = false;
  prepared_ = false;
  time_ = 0;
  length_ = 0;
}

void VideoPlayer::set_time(double seconds) {
  if (!prepared_ || !std::isfinite(seconds)) return;
  time_ = std::clamp(seconds, 0.0, length_);
}

void VideoPlayer::Update() {
  if (playing_) Advance(Time::deltaTime());
}

void VideoPlayer::Advance(double dt) {
  if (!(dt > 0)) return;
  time_ += dt;
  if (time_ < length_) {
    if (targetTexture_) targetTexture_->MarkDrawn(time_);
    return;
  }
  // The end of the clip: settle the state first, so the handler sees it and may
  // start the clip again.
  if (isLooping_) {
    time_ = std::fmod(time_, length_);
  } else {
    playing_ = false;
    time_ = 0;
  }
  if (targetTexture_) targetTexture_->MarkDrawn(isLooping_ ? time_ : length_);
  if (auto handler = loopPointReached) {
    auto keep = SharedAs<VideoPlayer>();
    handler(*this);
  }
}

void VideoPlayer::OnDestroy() { Stop(); }

}  // namespace Engine
