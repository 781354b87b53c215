#pragma once
#include <string>

#include "engine/Component.h"

namespace Engine {
class Button;
class Text;
}  // namespace Engine

// The application-update dialog: a title, the new version's description and where to
// get it. The quit button quits, the download button opens the address. Main thread only.
class AppUpdateView : public Engine::Component {
 public:
  static inline const std::string PATH_PREFAB = "Builtin/UI/Notify/AppUpdateView.prefab";

  // Made from its template under "Canvas" on first use; none (with the error
  // "找不到资源: {0}") when the template is missing.
  static AppUpdateView* ShowView();
  static void CloseView();
  static AppUpdateView* instance();

  void SetMessage(const std::string& title, const std::string& msg, const std::string& url);

  std::string title() const;
  std::string message() const;
  const std::string& downUrl() const { return m_DownUrl; }
  // Click the quit or the download button through its engine button.
  void PressQuit();
  void PressDown();

  std::string m_Title = "更新";
  std::string m_Message;
  std::string m_DownUrl;

 protected:
  void OnDestroy() override;

 private:
  void Refresh();
  Engine::Text* TitleComp = nullptr;
  Engine::Text* MessageComp = nullptr;
  Engine::Button* buttonQuit = nullptr;
  Engine::Button* buttonDown = nullptr;
};
