#pragma once
#include <memory>
#include <string>

#include "IGameLoading.h"

namespace Engine {
class GameObject;
class Slider;
class Text;
class Texture2D;
}  // namespace Engine

// The game's loading screen: the template PATH_PREFAB under "Canvas", whose
// UIBehaviourGroup numbers its parts (2 tip text, 3 progress slider, 4 background raw
// image, 5 and 6 version texts, 7..15 the three decoration sets), with the package's
// KTX background scaled to cover the canvas. One screen at a time: the state is
// shared by all instances, as the facade holds one executor. Main thread only.
class CustomGameLoading : public IGameLoading {
 public:
  static inline const std::string PATH_PREFAB = "Builtin/UI/Login/LoginLoading.prefab";
  // ResourceDefine::BUILD_FOLDER + "loadingbg.ktx"; the build folder is known only once
  // the resource layer has read the package path, hence a function.
  static std::string PATH_TEXTURE();

  // Instantiates the screen unless one is shown: background, then the decoration set
  // chosen by the application meta-data "SERVER_TAG".
  void Show() override;
  // Deactivates and destroys the screen and the background texture.
  void Hide() override;
  // Set the text of item 5, 6 or 2; nothing without a screen.
  void SetVersion(const std::string& version) override;
  void SetVersion2(const std::string& version) override;
  void SetTips(const std::string& tips) override;
  // `value` is not used: a non-zero `duration` runs the bar from empty to full over
  // that many seconds of game time, zero stops it where it is.
  void SetProgressBar(float value, float duration) override;
  // Advances the fill animation; call once per frame.
  void Update() override;

  // What is on screen, for the launch flow's checks and tests.
  static Engine::GameObject* loadingBGView();
  static Engine::Slider* imageProgressbar();
  static bool progressBarRunning();
  static const std::shared_ptr<Engine::Texture2D>& tex2DObj();
};
