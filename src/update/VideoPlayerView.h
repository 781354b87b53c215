#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace Engine {
class Button;
class GameObject;
class RawImage;
class VideoPlayer;
}  // namespace Engine

namespace Assets::Source::GameLoading {

// The launch-video screen: the template PATH_PREFAB under "Canvas", whose
// UIBehaviourGroup numbers its parts (1 movie raw image, 2 skip button, 3 cancel
// button, 4 confirm button, 5 confirm panel). The view and its video player are added
// to the instance's root by Load. Main thread only; the completion callback runs at
// most once, on the main thread, before the screen is destroyed.
class VideoPlayerView : public Engine::Component {
 public:
  using Action = std::function<void()>;
  static inline const std::string PATH_PREFAB = "Builtin/UI/LoadingVideo/MovieView.prefab";
  static inline const std::string RENDER_TARGET = "Builtin/Video/Movie";
  static inline const std::string playerPrefKey = "PlayVideoed";
  // The launch video in the update tree (UpdateMgr::LaunchVideoPath).
  static std::string VideoPath();

  static bool bLook;       // a forced play started: finishing marks the video as seen
  static bool bForcePlay;  // the current screen plays the video

  // Stores `forcePlay`, loads the screen and keeps `action`. Without a forced play, or
  // when there is nothing to play (no file, no screen), it finishes at once.
  static void ShowVideo(Action action, bool forcePlay);
  // Instantiates the screen (error "找不到资源: {0}" when the template is missing) and,
  // for a forced play, starts the video; on a reduced build a missing video is asked
  // for (UpdateMgr::VideoDownLoad). None when there is no screen.
  static VideoPlayerView* Load();

  // What the buttons do, reachable for scripts and tests.
  void Skip();    // shows the confirm panel
  void Cancel();  // hides it
  void Finish();  // stops, calls back, marks the video seen after a forced play, closes

  Engine::RawImage* movieImage() const;
  Engine::GameObject* confirmPanel() const;
  Engine::VideoPlayer* videoPlayer() const;
  Engine::Button* skipButton() const;
  Engine::Button* cancelButton() const;
  Engine::Button* confirmButton() const;

 private:
  void OnMovieEnd();
  void Close();
  void CallBack();

  // Weak: the screen's hierarchy owns them.
  std::weak_ptr<Engine::RawImage> movieImage_;
  std::weak_ptr<Engine::Button> skipButton_, cancelButton_, confirmButton_;
  std::weak_ptr<Engine::GameObject> confirmPanel_;
  std::weak_ptr<Engine::VideoPlayer> videoPlayer_;
  Action action_;
};

}  // namespace Assets::Source::GameLoading
