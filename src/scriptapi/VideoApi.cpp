/*
 * Starts the launch video and keeps a script's action reachable until the video screen finishes.
 * ShowVideo gives the screen a callback that owns a shared slot, while Pending holds only weak
 * references, through which Release empties the slots and pendingActions counts the full ones.
 */
#include "VideoApi.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "update/VideoPlayerView.h"

namespace QuonCore::Api {
namespace {

using Assets::Source::GameLoading::VideoPlayerView;

// The screen owns each action through its callback; these only reach them. A screen
// destroyed without finishing takes its action with it.
std::vector<std::weak_ptr<VideoApi::Action>>& Pending() {
  static std::vector<std::weak_ptr<VideoApi::Action>> pending;
  return pending;
}

void Forget(const VideoApi::Action* slot) {
  std::erase_if(Pending(), [slot](const std::weak_ptr<VideoApi::Action>& w) {
    auto held = w.lock();
    return !held || held.get() == slot;
  });
}

}  // namespace

std::string VideoApi::VideoPath() { return VideoPlayerView::VideoPath(); }

void VideoApi::ShowVideo(Action action) {
  auto slot = std::make_shared<Action>(std::move(action));
  Pending().push_back(slot);
  VideoPlayerView::ShowVideo(
      [slot] {
        // The slot is emptied and forgotten before the action runs, so a second callback finds
        // nothing to run, and an action that calls ShowVideo again adds to a list already cleared
        // of this entry.
        Action run = std::exchange(*slot, nullptr);
        Forget(slot.get());
        if (run) run();
      },
      true);
}

void VideoApi::Release() {
  for (const auto& w : Pending()) {
    if (auto slot = w.lock()) *slot = nullptr;
  }
  Pending().clear();
}

int VideoApi::pendingActions() {
  return static_cast<int>(std::count_if(Pending().begin(), Pending().end(), [](const std::weak_ptr<Action>& w) {
    auto slot = w.lock();
    return slot && *slot;
  }));
}

}  // namespace QuonCore::Api
