#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/RenderTexture.h"
#include "engine/core/Component.h"

namespace Engine {

// Plays a video file headless: the clip's length comes from the MP4 file itself and
// playback time advances with the game's delta time (Time::deltaTime) in Update,
// marking the target texture drawn each frame it plays. Nothing is decoded.
//
// At the end of the clip loopPointReached is called once; a looping player then wraps
// its time and goes on, any other stops (isPlaying false, time 0, still prepared).
// A missing or unreadable file calls errorReceived with the reason (and logs it as an
// error); nothing plays until a later Prepare or Play succeeds.
// Main thread only. Callbacks run inside Prepare, Play or Update and may call any
// operation of the player, or destroy its object.
class VideoPlayer : public Component {
 public:
  using EventHandler = std::function<void(VideoPlayer&)>;
  using ErrorHandler = std::function<void(VideoPlayer&, const std::string&)>;

  // A file path; "file://" in front is accepted. Changing it stops and unprepares.
  const std::string& url() const { return url_; }
  void set_url(std::string url);

  const std::shared_ptr<RenderTexture>& targetTexture() const { return targetTexture_; }
  void set_targetTexture(std::shared_ptr<RenderTexture> texture) { targetTexture_ = std::move(texture); }

  bool isLooping() const { return isLooping_; }
  void set_isLooping(bool value) { isLooping_ = value; }

  // Reads the clip's length now; prepareCompleted on success, errorReceived on failure.
  // Does nothing when already prepared.
  void Prepare();
  // Prepares when needed, then plays from the current time. Resumes after Pause.
  void Play();
  // Keeps the time; Play resumes.
  void Pause();
  // Stops, rewinds to 0 and forgets the preparation; no callback.
  void Stop();

  bool isPlaying() const { return playing_; }
  bool isPaused() const { return prepared_ && !playing_ && paused_; }
  bool isPrepared() const { return prepared_; }
  // Seconds into the clip.
  double time() const { return time_; }
  // Clamped to 0..length; ignored before the clip is prepared.
  void set_time(double seconds);
  // Seconds of the prepared clip; 0 before.
  double length() const { return length_; }

  EventHandler prepareCompleted;
  EventHandler loopPointReached;
  ErrorHandler errorReceived;

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void Fail(const std::string& message);
  // Advances by `dt` seconds of game time; at most one loop point per call.
  void Advance(double dt);

  std::string url_;
  std::shared_ptr<RenderTexture> targetTexture_;
  bool isLooping_ = false;
  bool prepared_ = false;
  bool playing_ = false;
  bool paused_ = false;
  double time_ = 0;
  double length_ = 0;
};

}  // namespace Engine
