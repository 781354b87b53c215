#pragma once
#include <functional>
#include <string>

namespace QuonCore::Api {

// The launch video for the scripts. The action given to ShowVideo runs once, when the
// video screen finishes (at once when there is nothing to show); until then this class
// can still reach it, so that Release drops it before the Lua runtime goes. Main thread.
class VideoApi {
 public:
  using Action = std::function<void()>;

  static std::string VideoPath();
  // A forced play of the launch video (VideoPlayerView::ShowVideo(action, true)).
  static void ShowVideo(Action action);
  // Drops the actions of the screens still showing; they then close without calling back.
  static void Release();
  // Actions still waiting for their screen to finish.
  static int pendingActions();
};

}  // namespace QuonCore::Api
