/*
 * Puts up the launch-video screen, plays the video when the caller forces it, and hands control
 * back through a completion callback. ShowVideo records the static force flag, lets Load build and
 * wire the screen, and then either leaves the video running or finishes at once. A running screen
 * ends through the confirm button or the end of the movie; both paths stop the player, run the
 * callback and destroy the screen.
 */
#include "VideoPlayerView.h"

#include "UpdateMgr.h"
#include "engine/assets/RenderTexture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/player/Player.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoPlayer.h"
#include "resource/ResourceMgr.h"
#include "storage/IOUtils.h"
#include "ui/UIBehaviourGroup.h"
#include "ui/UIPrefabLoader.h"

namespace Assets::Source::GameLoading {
namespace {

using QuonCore::UI::UIBehaviourGroup;

// The result carries no ownership because the lock ends on return, so use it at once and fetch it
// again after anything that may destroy the screen.
template <typename T>
T* Live(const std::weak_ptr<T>& weak) {
  auto object = weak.lock();
  return Engine::Object::IsNull(object) ? nullptr : object.get();
}

// Button handlers reach the view weakly: the button dies with it.
void OnClick(Engine::Button* button, const std::weak_ptr<VideoPlayerView>& view, void (VideoPlayerView::*what)()) {
  if (!button) return;
  // Clears handlers already on the button, so a click runs just the one added here.
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener([view, what] {
    if (auto v = view.lock(); v && !v->destroyed()) ((*v).*what)();
  });
}

}  // namespace

bool VideoPlayerView::bLook = false;
bool VideoPlayerView::bForcePlay = false;

std::string VideoPlayerView::VideoPath() { return UpdateMgr::LaunchVideoPath(); }

void VideoPlayerView::ShowVideo(Action action, bool forcePlay) {
  // Must be set before Load, which reads the flag to decide whether to start playback.
  bForcePlay = forcePlay;
  VideoPlayerView* view = Load();
  if (!view) {
    // No screen: the caller still goes on.
    if (action) action();
    return;
  }
  view->action_ = std::move(action);
  if (Engine::RawImage* image = view->movieImage()) image->gameObject()->SetActive(true);
  Engine::VideoPlayer* player = view->videoPlayer();
  // With forcePlay false, or true but the file absent, isPlaying is not true and Finish runs the
  // callback before ShowVideo returns. Only a video that is really playing keeps the screen open.
  if (!bForcePlay || !player || !player->isPlaying()) view->Finish();
}

VideoPlayerView* VideoPlayerView::Load() {
  UIBehaviourGroup::RegisterType();
  auto root = QuonCore::UI::UIPrefabLoader::Show(PATH_PREFAB);
  if (!root) return nullptr;
  auto view = root->AddComponent<VideoPlayerView>();
  auto group = root->GetComponentInChildren<UIBehaviourGroup>();
  if (!group) {
    Engine::Log::Error("VideoPlayerView: no UIBehaviourGroup on " + PATH_PREFAB);
  } else {
    view->movieImage_ = group->GetItemComponent<Engine::RawImage>(1);
    view->skipButton_ = group->GetItemComponent<Engine::Button>(2);
    view->cancelButton_ = group->GetItemComponent<Engine::Button>(3);
    view->confirmButton_ = group->GetItemComponent<Engine::Button>(4);
    view->confirmPanel_ = group->GetItemObject(5);
  }
  // The handlers hold the view weakly because the hierarchy that owns it also owns the buttons and
  // the player; strong captures would form a cycle.
  const std::weak_ptr<VideoPlayerView> weak = view;
  OnClick(view->skipButton(), weak, &VideoPlayerView::Skip);
  OnClick(view->cancelButton(), weak, &VideoPlayerView::Cancel);
  OnClick(view->confirmButton(), weak, &VideoPlayerView::Finish);
  if (Engine::GameObject* panel = view->confirmPanel()) panel->SetActive(false);

  // A copy of the shared built-in target, so this screen draws into its own.
  std::shared_ptr<Engine::RenderTexture> target;
  QuonCore::Resource::LoadErrorCode error = QuonCore::Resource::LoadErrorCode::None;
  auto shared =
      std::dynamic_pointer_cast<Engine::RenderTexture>(QuonCore::Resource::ResourceMgr::Load(RENDER_TARGET, error));
  // Also taken when the asset loads but is not a RenderTexture, since the cast then gives null.
  // The target stays null and the screen is still built.
  if (Engine::Object::IsNull(shared)) {
    Engine::Log::Error("找不到资源: " + RENDER_TARGET);
  } else {
    target = shared->Clone();
  }
  // The image shows the same target the player draws into below, which is how the frames reach the
  // screen.
  if (Engine::RawImage* image = view->movieImage()) image->texture = target;

  auto player = root->AddComponent<Engine::VideoPlayer>();
  player->set_targetTexture(target);
  player->loopPointReached = [weak](Engine::VideoPlayer&) {
    if (auto v = weak.lock(); v && !v->destroyed()) v->OnMovieEnd();
  };
  view->videoPlayer_ = player;

  if (bForcePlay) {
    const std::string path = VideoPath();
    if (QuonCore::Util::IOUtils::FileExists(path)) {
      player->set_url(path);
      player->Play();
      // Set only once playback has begun, so a missing file does not lead Finish to record the
      // video as seen.
      if (player->isPlaying()) bLook = true;
    } else {
      Engine::Log::Warning("launch video not found: " + path);
      // Nothing here waits for the download: the player stays idle, so ShowVideo finishes this
      // screen.
      if (UpdateMgr::IsMini()) UpdateMgr::VideoDownLoad();
    }
  }
  return view.get();
}

// Playback goes on behind the panel, so the movie can still end and close the screen before the
// user answers.
void VideoPlayerView::Skip() {
  if (Engine::GameObject* panel = confirmPanel()) panel->SetActive(true);
}

void VideoPlayerView::Cancel() {
  if (Engine::GameObject* panel = confirmPanel()) panel->SetActive(false);
}

void VideoPlayerView::Finish() {
  if (Engine::VideoPlayer* player = videoPlayer()) player->Stop();
  if (Engine::RawImage* image = movieImage()) image->texture = nullptr;
  // Runs while the screen still exists; Close comes last.
  CallBack();
  if (bLook) {
    if (Engine::Player* p = Engine::Player::Current()) {
      p->preferences().SetString(playerPrefKey, "1");
      p->preferences().Save();
    }
  }
  Close();
}

void VideoPlayerView::OnMovieEnd() {
  if (Engine::VideoPlayer* player = videoPlayer()) player->Stop();
  CallBack();
  Close();
}

void VideoPlayerView::CallBack() {
  // Taken first: the callback may show another video or close this one.
  Action action = std::move(action_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly; a second
  // CallBack then finds nothing to run.
  action_ = nullptr;
  if (action) action();
}

void VideoPlayerView::Close() {
  // The check covers a callback that has already destroyed the screen.
  if (!destroyed() && gameObject()) Engine::GameObject::Destroy(gameObject());
}

// Each accessor resolves its weak pointer anew, giving null when the part was not found in Load or
// is gone.
Engine::RawImage* VideoPlayerView::movieImage() const { return Live(movieImage_); }
Engine::GameObject* VideoPlayerView::confirmPanel() const { return Live(confirmPanel_); }
Engine::VideoPlayer* VideoPlayerView::videoPlayer() const { return Live(videoPlayer_); }
Engine::Button* VideoPlayerView::skipButton() const { return Live(skipButton_); }
Engine::Button* VideoPlayerView::cancelButton() const { return Live(cancelButton_); }
Engine::Button* VideoPlayerView::confirmButton() const { return Live(confirmButton_); }

}  // namespace Assets::Source::GameLoading
