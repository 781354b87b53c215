#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace Engine {
class Button;
class Text;
}  // namespace Engine

// The application-update dialog: a title, the new version's description and where to
// get it. The quit button quits, the download button opens the address. Main thread only.
//
// The template's root carries this component (type name "AppUpdateView") whose fields
// reference its parts: "TitleComp", "MessageComp" (Text components), "buttonQuit" and
// "buttonDown" (Button components), e.g.
//   {"$type": "AppUpdateView", "buttonQuit": {"$object": "Panel/Quit", "$component": "Button"}, ...}
class AppUpdateView : public Engine::Component {
 public:
  static inline const std::string PATH_PREFAB = "Builtin/UI/Notify/AppUpdateView.prefab";

  // Made from its template under "Canvas" on first use; none (with the error
  // "找不到资源: {0}") when the template is missing.
  static AppUpdateView* ShowView();
  static void CloseView();
  static AppUpdateView* instance();

  // Makes the type known to templates; ShowView does it before instantiating.
  static void RegisterType();

  // Replaces the buttons' handlers, so repeated calls never stack them.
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
  // Weak: the parts are objects of the dialog's hierarchy, which owns them.
  std::weak_ptr<Engine::Text> TitleComp;
  std::weak_ptr<Engine::Text> MessageComp;
  std::weak_ptr<Engine::Button> buttonQuit;
  std::weak_ptr<Engine::Button> buttonDown;
};
